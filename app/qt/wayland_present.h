#pragma once
// The canvas's pictures shown on Wayland past Qt's painting: a surface of our own, a
// sub-surface of the window's, in its own commits (desynchronised) at the canvas's place, with
// no input region, so that the pointer goes on to the window's surface under it. Two pictures
// live in one shared-memory file as two wl_shm buffers (XRGB8888, the pictures' own pixels):
// the renderer draws straight into the one the compositor is not holding (they take turns as
// a PicturePair), which goes to the compositor as it stands, with the damage of the boxes where
// it differs from the one on the screen, once the compositor has shown the last picture that
// asked for its frame callback (every other one asks: Show). Nothing is copied or converted.
// libwayland's headers stay inside the .cpp.
//
// Each buffer pixel is one device pixel: at a whole scale k the buffers are at buffer scale k,
// at any other the surface has a viewport (wp_viewporter) that shows the buffer at the
// surface's size in logical pixels, which the compositor then draws at its scale.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/qt/picture_pair.h"
#include "app/qt/wayland_connection.h"
#include "render/picture.h"
#include "render/picture_scale.h"

// Where the canvas's surface lies in its parent's, in logical pixels, and how its buffers are
// shown there: at buffer scale `bufferScale`, each of them then `bufferScale` times the size,
// or, with `bufferScale` 0, through a viewport at that size.
struct SurfacePlace {
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0;
    int32_t bufferScale = 1;
};

class WaylandPresent {
public:
    // A new sub-surface of `parent` (a wl_surface*, the top-level's) at `place`, for pictures at
    // `scale`, with nothing on it until the first Show; nullptr when the compositor lacks a
    // global needed (wl_compositor 4 for damage in buffer pixels, wp_viewporter for a viewport),
    // the picture's size is not the place's at its buffer scale, or shared memory cannot be
    // had. `connection` must stay open while the WaylandPresent lives, and `parent` must not be
    // destroyed before it.
    static std::unique_ptr<WaylandPresent> Make(WaylandConnection& connection, void* parent,
                                                const SurfacePlace& place, PictureScale scale);
    // The same surface at another place or scale (a new preferred scale, another output): new
    // pictures, shown from the next Show on together with the surface's new buffer scale or
    // viewport, so that the canvas goes from one picture to the next with none between. The
    // buffers on the screen stay until then. False, and the present as it was, where Make
    // would give nothing.
    bool Reshape(const SurfacePlace& place, PictureScale scale);
    WaylandPresent(const WaylandPresent&) = delete;
    WaylandPresent& operator=(const WaylandPresent&) = delete;
    ~WaylandPresent();

    // The picture to draw the next one into, once the compositor has handed its buffer back
    // (waiting at most ReleaseTimeoutMs for that); nullptr when it has not.
    Picture* Back();
    // Makes Back's picture a copy of the last one drawn, for a picture drawn over it.
    void DrawsOver() { pair_->DrawsOver(); }
    // Gives the compositor Back's picture with the damage of the boxes where it differs from
    // the picture on the screen, unless the compositor has not yet shown the last picture that
    // asked for a frame callback: the new picture then waits in Back for the next Show. Every
    // other picture asks: out of sight, where the compositor shows nothing, at most two go
    // out. Never waits.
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

    // The buffers of an earlier shape, until the first of the new ones is committed.
    struct Retired {
        std::array<void*, 2> buffers{};  // wl_buffer*
        void* memory = nullptr;
        std::size_t bytes = 0;
    };

    WaylandPresent(WaylandConnection& connection, const SurfacePlace& place, PictureScale scale)
        : connection_(connection), place_(place), scale_(scale) {}
    // Whether a surface at `place` can show pictures at `scale` on this compositor.
    static bool Fits(const WaylandConnection& connection, const SurfacePlace& place,
                     PictureScale scale);
    bool Attach(void* parent);
    bool MapPictures();
    // The surface's state for place_, from its next commit on.
    void SetShape();
    void DropPictures();
    static void Drop(Retired& retired);

    WaylandConnection& connection_;
    SurfacePlace place_;
    PictureScale scale_;
    Retired retired_;
    void* surface_ = nullptr;     // wl_surface*
    void* subsurface_ = nullptr;  // wl_subsurface*
    void* viewport_ = nullptr;    // wp_viewport*, with bufferScale 0
    void* frame_ = nullptr;       // wl_callback*: the frame callback asked for, not yet done
    bool asksFrame_ = true;       // the next picture asks for one
    void* memory_ = nullptr;      // the shared file, mapped
    std::size_t bytes_ = 0;
    std::array<Buffer, 2> buffers_{};
    std::unique_ptr<PicturePair> pair_;  // of the buffers' pictures
    std::vector<PixelBox> damage_;       // Show's, kept for its memory
};
