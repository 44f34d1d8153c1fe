#pragma once
// The canvas's picture kept in a shared-memory segment that the X server reads from, so that a
// picture reaches a window without being copied on our side: the Picture object itself is
// placed in the segment, its pixels included. Xlib's headers stay inside the .cpp.

#include <cstdint>
#include <memory>

#include "app/qt/x11_connection.h"
#include "render/picture.h"

class SharedPicture {
public:
    // A white picture shown through `x11`, for windows of the depth and visual of `like`;
    // nullptr when the server lacks MIT-SHM, refuses the segment, or the window's pixels are
    // not 32-bit 0x??RRGGBB in this machine's byte order. `x11` must stay open until the
    // SharedPicture is gone.
    static std::unique_ptr<SharedPicture> Make(X11Connection& x11, uint64_t like);
    SharedPicture(const SharedPicture&) = delete;
    SharedPicture& operator=(const SharedPicture&) = delete;
    // Returns once the server has detached the segment: no request of ours refers to a window
    // after this, so the window may go.
    ~SharedPicture();

    Picture& Pixels() { return *picture_; }
    const Picture& Pixels() const { return *picture_; }
    // Puts the whole picture at the top left of `window` and flushes; never waits.
    void Show(uint64_t window);
    // Returns once the server has finished reading the last picture shown, waiting only if it
    // has not yet said so. Call before changing the pixels.
    void AwaitRead();

private:
    SharedPicture() = default;
    bool Attach(uint64_t like);

    void* display_ = nullptr;  // Display*, X11Connection's
    void* segment_ = nullptr;  // XShmSegmentInfo*
    void* image_ = nullptr;    // XImage*, its data the picture's pixels
    void* gc_ = nullptr;       // GC
    Picture* picture_ = nullptr;
    bool attached_ = false;   // the server has the segment
    uint64_t lastShown_ = 0;  // the request number of the last put, 0: none awaited
};
