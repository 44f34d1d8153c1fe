#pragma once
// The thin layer between the program and its GUI toolkit: the operations the shell needs,
// with what it relies on from each. Qt and Win32 implement it; so does the tests' fake.
// No toolkit type crosses this interface.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "app/failure.h"
#include "render/draw_surface.h"

struct Event {
    enum class Kind { None, Control, Close };
    Kind kind = Kind::None;
    int32_t control = 0;  // the control's number, for Kind::Control
    bool operator==(const Event&) const = default;
};

struct Rect {
    int32_t x, y, width, height;
};

class Toolkit {
public:
    virtual ~Toolkit() = default;

    // Each of these four returns false on failure; Failure() then says what failed, in a few
    // words that complete "polyhedra: ...".
    virtual bool Initialise() = 0;
    // Stands in for the accelerated graphics subsystem's start-up: nothing else of it is used.
    virtual bool InitialiseAccelerated() = 0;
    // A visible window with a fixed client area of `width` x `height` (the usual layout, at the
    // screen's scale), centred on the primary screen; where that does not fit on the screen,
    // the largest fraction of it that does (app/layout.h). Tab and Shift+Tab move the focus
    // among its sliders. A backend whose window can be given another size lays out its
    // controls again (LayOutClient): the canvas and the sliders keep the places `where` gives
    // them only in the usual layout.
    virtual bool OpenWindow(int32_t width, int32_t height, const std::string& caption) = 0;
    // The canvas, control 0. Mouse entry, movement, exit and presses over it raise control
    // events for control 0. The surface lives until ShutDown; nullptr on failure.
    virtual DrawSurface* CreateCanvas(Rect where) = 0;
    // A horizontal slider at `minimum`; each thumb notification raises a control event with its
    // number, a position set by the program raises none.
    virtual bool CreateSlider(int32_t number, Rect where, int32_t minimum, int32_t maximum) = 0;
    // What failed last, from app/failure.h's table; "" before any failure.
    std::string Failure() const { return FailureText(failure_, failureDetail_); }

    // Never waits. Returns the oldest queued event, or none; does pending window work too.
    virtual Event PollEvent() = 0;
    virtual int32_t SliderPosition(int32_t number) = 0;
    virtual void SetWindowTitle(const std::string& text) = 0;
    // Whether Escape is down now, read from the keyboard's state rather than from key events.
    virtual bool EscapeHeld() = 0;
    virtual void Sleep(int32_t milliseconds) = 0;
    // Destroys the window and its controls and releases the toolkit.
    virtual void ShutDown() = 0;

protected:
    // Records the failure for Failure(); returns false, for `return Fail(...)`.
    bool Fail(ToolkitFailure failure, std::string detail = {}) {
        failure_ = failure;
        failureDetail_ = std::move(detail);
        return false;
    }
    ToolkitFailure LastFailure() const { return failure_; }

private:
    ToolkitFailure failure_ = ToolkitFailure::kNone;
    std::string failureDetail_;
};

// The platform's toolkit, chosen when the program is built.
std::unique_ptr<Toolkit> MakeToolkit();
