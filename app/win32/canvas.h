#pragma once
// The canvas, control 0: a child window showing a Picture, drawn through Surface(), at the
// device's resolution, each of the Picture's pixels one device pixel, never stretched. The
// picture's scale is the largest at which it fits in the window (PictureScale::Fitting), it lies
// in the window's middle (PlacePicture), and the window round it is black; both follow the
// window's size. The Picture's pixels are shown as a 32-bit top-down DIB, with no conversion and
// no copy; the window repaints from them whenever asked.

#include <windows.h>

#include <memory>

#include "app/event_queue.h"
#include "app/picture_canvas.h"
#include "app/toolkit.h"
#include "render/picture.h"

class Canvas final : private CanvasPresenter {
public:
    // Registers the canvas's window class; false on failure.
    static bool RegisterClass(HINSTANCE instance);
    // The canvas as a child of `parent`, at `where` in device pixels; nullptr on failure. Mouse
    // entry, movement, exit and button presses over it raise control events for control 0 on
    // `events`.
    static std::unique_ptr<Canvas> Create(HWND parent, Rect where, EventQueue& events);
    ~Canvas() override;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    DrawSurface& Surface() { return surface_; }
    HWND Window() const { return window_; }
    // The picture drawn last, and where its pixels lie in the window's.
    const Picture& Shown() const { return *picture_; }
    PixelBox Place() const { return place_; }

private:
    explicit Canvas(EventQueue& events) : events_(events) {}
    // GDI may still be reading the previous picture from a batched call.
    Picture* BeginPicture() override {
        GdiFlush();
        return picture_.get();
    }
    // Paints the box, in the window's device pixels, before returning; the window keeps the
    // rest, and repaints all of it whenever exposed.
    bool Present(const PixelBox& box) override;
    bool MakeWindow(HWND parent, Rect where);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT message, WPARAM wp, LPARAM lp);
    // Takes the scale and place for a window of `width` x `height`; the window is painted
    // again where they change.
    void Follow(int32_t width, int32_t height);
    void Paint();
    void MouseMoved();

    EventQueue& events_;
    std::unique_ptr<Picture> picture_ = std::make_unique<Picture>();
    PixelBox place_ = Picture::UnscaledWhole;
    PictureCanvas surface_{*this};
    HWND window_ = nullptr;
    bool trackingMouse_ = false;
};
