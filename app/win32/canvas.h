#pragma once
// The canvas, control 0: a child window showing a Picture, scaled to the window's size. The
// Picture's pixels are shown as a 32-bit top-down DIB, with no conversion and no copy; the
// window repaints from them whenever asked.

#include <windows.h>

#include <memory>

#include "app/event_queue.h"
#include "app/toolkit.h"
#include "render/picture.h"

class Canvas final : public DrawSurface {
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

    bool BeginDrawing() override;
    void FillBox(int32_t x, int32_t y, int32_t width, int32_t height, Colour colour) override;
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour) override;
    // Paints what changed of the finished picture onto the window before returning.
    void EndDrawing() override;

    HWND Window() const { return window_; }

private:
    explicit Canvas(EventQueue& events) : events_(events) {}
    bool MakePicture();
    bool MakeWindow(HWND parent, Rect where);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT message, WPARAM wp, LPARAM lp);
    void Paint();
    void MouseMoved();

    EventQueue& events_;
    std::unique_ptr<Picture> picture_;
    HWND window_ = nullptr;
    bool trackingMouse_ = false;
};
