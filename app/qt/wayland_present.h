#pragma once
// The canvas's pictures shown on Wayland past Qt's painting: a surface of our own, a
// sub-surface of the window's, in its own commits (desynchronised) at the canvas's place, with
// no input region, so that the pointer goes on to the window's surface under it. Two pictures
// live in one shared-memory file as two wl_shm buffers (XRGB8888, the pictures' own pixels):
// the renderer draws straight into the one the compositor is not holding (they take turns as
// a PicturePair), which goes to the compositor as it stands, with the damage of the boxes where
// it differs from the one on the screen, once the compositor has shown that one (its frame
// callback). Nothing is copied or converted. libwayland's headers stay inside the .cpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/qt/wayland_connection.h"
#include "render/picture.h"
#include "render/picture_pair.h"
#include "render/picture_scale.h"

class WaylandPresent {
public:
    // A white picture at `scale` on a new sub-surface of `parent` (a wl_surface*, the
    // top-level's) with its top left at (x, y) in the parent's coordinates, its buffers at
    // `bufferScale` (the parent's; the picture's size must be a multiple of it); nullptr when the
    // compositor lacks a global needed (wl_compositor 4 for damage in buffer pixels), the size
    // is not such a multiple, or shared memory cannot be had. `connection` must stay open while
    // the WaylandPresent lives, and `parent` must not be destroyed before it.
    static std::unique_ptr<WaylandPresent> Make(WaylandConnection& connection, void* parent,
                                                int32_t x, int32_t y, PictureScale scale,
                                                int32_t bufferScale);
    WaylandPresent(const WaylandPresent&) = delete;
    WaylandPresent& operator=(const WaylandPresent&) = delete;
    ~WaylandPresent();

    // The picture to draw the next one into, once the compositor has handed its buffer back
    // (waiting at most ReleaseTimeoutMs for that); nullptr when it has not.
    Picture* Back();
    // Makes Back's picture a copy of the last one drawn, for a picture drawn over it.
    void DrawsOver() { pair_->DrawsOver(); }
    // Gives the compositor Back's picture with the damage of the boxes where it differs from
    // the picture on the screen, unless the compositor has not yet shown that one: the new picture
    // then waits in Back for the next Show. Never waits.
    void Show();

    // For the listeners.
    void Released(const void* buffer);
    void FrameDone();

    static constexpr int32_t ReleaseTimeoutMs = 50;

private:
    struct Buffer {
        void* buffer = nullptr;            // wl_buffer*
        std::unique_ptr<Picture> picture;  // its pixels in the shared file
        bool held = false;                 // committed and not yet released by the compositor
    };

    WaylandPresent(WaylandConnection& connection, PictureScale scale, int32_t bufferScale)
        : connection_(connection), scale_(scale), bufferScale_(bufferScale) {}
    bool Attach(void* parent, int32_t x, int32_t y);
    bool MapPictures();

    WaylandConnection& connection_;
    const PictureScale scale_;
    const int32_t bufferScale_;
    void* surface_ = nullptr;     // wl_surface*
    void* subsurface_ = nullptr;  // wl_subsurface*
    void* frame_ = nullptr;       // wl_callback*: the frame callback asked for, not yet done
    void* memory_ = nullptr;      // the shared file, mapped
    std::size_t bytes_ = 0;
    std::array<Buffer, 2> buffers_{};
    std::unique_ptr<PicturePair> pair_;  // of the buffers' pictures
    std::vector<PixelBox> damage_;       // Show's, kept for its memory
};
