#pragma once
// The canvas's pictures shown on X11 past Qt's painting: the Picture's pixels live in a MIT-SHM
// segment, and a picture reaches the screen as one XShmPutImage of the box that changed, into a
// plain child window of the top-level at the canvas's place. That window is made on the program's
// own connection with no background, only Expose selected and an empty input shape: the pointer,
// clicks and keys pass through it to the top-level under it, so that the window Qt knows stays the
// only one that can take input. At the larger scales (Clipped) the put is clipped to the tiles
// where the picture may differ from the one on the screen (TileDamage): the box of a turning
// wireframe is mostly pixels that did not change, and the server copies only what the clip
// leaves. At scale 1 the server copies the box as cheaply as the clip's part of it, and the
// tiles would cost the program their marking (bench/README.md). Xlib's headers stay inside the
// .cpp.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/qt/x11_connection.h"
#include "app/screen_damage.h"
#include "render/picture.h"

class X11Present {
public:
    // A white picture at `scale` shown in a new child window of `parent` (a top-level whose
    // pixels are 24- or 32-bit TrueColor 0x??RRGGBB in this machine's byte order) of the
    // picture's size, with its top left at (x, y) in the parent's pixels; nullptr when the
    // server lacks MIT-SHM or the shape extension, refuses the segment, or the visual differs.
    // `x11` must stay open while the X11Present lives, and `parent` must not be destroyed
    // before it.
    static std::unique_ptr<X11Present> Make(X11Connection& x11, uint64_t parent, int32_t x,
                                            int32_t y, PictureScale scale = {});
    X11Present(const X11Present&) = delete;
    X11Present& operator=(const X11Present&) = delete;
    // Destroys the child window and detaches the segment, and returns once the server has
    // done both.
    ~X11Present();

    Picture& Pixels() { return *picture_; }
    // Puts `box`, where the picture changed since the last put (as much of it as differs from
    // the screen's, where clipped; all of the picture, on an exposure, by itself), and flushes;
    // never waits.
    void Show(const PixelBox& box);
    // Returns once the server has finished reading the pixels of the last put, from its
    // completion event (waiting at most a second for it). Call before changing the pixels.
    void AwaitRead();

    // Whether the puts of a picture at `scale` are clipped to its damage: where it has at least
    // twice the pixels of scale 1.
    static bool Clipped(PictureScale scale);

private:
    explicit X11Present(X11Connection& x11) : x11_(x11) {}
    bool Attach(uint64_t parent, int32_t x, int32_t y, PictureScale scale);
    void Take(const void* event);  // XEvent*
    // Puts `box` of the picture, as much of it as the GC's clip leaves, and flushes.
    void Put(const PixelBox& box);

    X11Connection& x11_;
    void* display_ = nullptr;  // Display*, x11_'s
    void* segment_ = nullptr;  // XShmSegmentInfo*
    void* image_ = nullptr;    // XImage*, its data the picture's pixels
    void* gc_ = nullptr;       // GC
    uint64_t window_ = 0;      // the child window
    int completionType_ = 0;   // the event type of XShmCompletionEvent
    Picture* picture_ = nullptr;
    TileDamage screen_;             // of the child window, where clipped
    std::vector<PixelBox> damage_;  // Show's, kept for its memory
    void* clip_ = nullptr;          // XRectangle[MostBoxes]; nullptr: not clipped
    bool attached_ = false;         // the server has the segment
    bool reading_ = false;          // a put whose completion has not come yet
};
