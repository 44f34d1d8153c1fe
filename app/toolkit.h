#pragma once
// The thin layer between the program and its GUI toolkit: the operations the shell needs,
// with what it relies on from each, checked for every backend by testing/toolkit_conformance.h.
// Qt, Win32 and the web page implement it; so does the tests' fake. No toolkit type crosses
// this interface.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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

// The operations the shell needs, each with its contract. Every operation is this class's own:
// it checks the call against the contract (the order of start-up, the arguments) and only then
// runs the backend's part, the protected Backend... function of the same name, which may take
// the checks as done. What a contract leaves to the backend is said where it is.
//
// Start-up, in this order, each step once: Initialise, InitialiseAccelerated, OpenWindow, then
// CreateCanvas and CreateSlider for each of 1 to SliderCount (app/layout.h), in any order.
// A step out of order, or with arguments outside its contract, fails with nothing asked of
// the backend. After a failed Initialise nothing is left to shut down; after any other failure
// the caller shuts the toolkit down.
class Toolkit {
public:
    virtual ~Toolkit() = default;

    // Each start-up step returns false (CreateCanvas nullptr) on failure; Failure() then says
    // what failed, in a few words that complete "polyhedra: ..." (app/failure.h's table).
    bool Initialise();
    // Stands in for the accelerated graphics subsystem's start-up: nothing else of it is used.
    // What it checks is the backend's; what the window will need of the display is checked here
    // or before, so that the steps after it fail only for want of resources.
    bool InitialiseAccelerated();
    // A visible window with a fixed client area of `width` x `height` (both > 0: the usual
    // layout, at the screen's scale) and the caption, centred on the primary screen; where that
    // does not fit on the screen, the largest fraction of it that does (app/layout.h). Tab and
    // Shift+Tab move the focus among its sliders. A backend whose window can be given another
    // size lays out its controls again (LayOutClient): the canvas and the sliders keep the
    // places `where` gives them only in the usual layout. Where the window's platform lays it
    // out itself (the web page), the size is the layout's, not the window's.
    bool OpenWindow(int32_t width, int32_t height, const std::string& caption);
    // The canvas, control 0, at `where` (inside the usual client area, not empty): white until the
    // first picture, then each finished picture, unchanged, before EndDrawing returns (or sent
    // on its way to the screen). Mouse entry, movement, exit and presses over it raise control
    // events for control 0. The surface lives until ShutDown.
    DrawSurface* CreateCanvas(Rect where);
    // Slider `number` (1 to SliderCount), horizontal, at `where` (inside the usual client area,
    // not empty), ranging from `minimum` to `maximum` (minimum <= maximum) and standing at
    // `minimum`. Each of its thumb notifications (a move by the user, the end of a drag, of a
    // click or of a key press, even when nothing moved) raises a control event with its number.
    bool CreateSlider(int32_t number, Rect where, int32_t minimum, int32_t maximum);
    // What failed last; "" before any failure.
    std::string Failure() const { return FailureText(failure_, failureDetail_); }

    // Never waits. Hands out the oldest event queued (EventQueue's policy) or, when none is,
    // Kind::None: at most one a call, and none before the window is open.
    //
    // The window's own work (turning input that has arrived into events, painting, answering
    // the system) is done by the polls and the sleeps, as the backend divides it: Qt's poll
    // does all of it that is pending, Win32's one message and only when no event is queued,
    // the web page's none (the page's event handlers run while Sleep yields to the browser).
    // What every backend guarantees: polls repeated with no new input hand out each event of
    // the input that arrived before them (before the last Sleep, on the web) once, in order,
    // and after finitely many of them only Kind::None; an event raised during a poll's work
    // comes out of that poll or a later one.
    Event PollEvent();
    // Slider `number`'s position, minimum to maximum; 0 for a number with no slider.
    int32_t SliderPosition(int32_t number);
    // The window's caption becomes `text` (UTF-8) as it stands; nothing before the window.
    void SetWindowTitle(const std::string& text);
    // Whether Escape is down now, read from the keyboard's state rather than from key events.
    // Where the platform gives no keyboard state (Wayland, the web page) the backend follows its
    // own key events, and Escape counts as released when the application loses the focus.
    // False before Initialise.
    bool EscapeHeld();
    // Pauses the thread for at least `milliseconds` (a negative count as 0), at any time. It may
    // do window work meanwhile (see PollEvent) but never hands out an event.
    void Sleep(int32_t milliseconds);
    // Destroys the window and its controls and releases the toolkit; afterwards Initialise may
    // start it again. Any number of times, at any time.
    void ShutDown();
    // How to draw the picture shown now once more, unchanged but for the canvas's size: the
    // solid drawn again as it stands, with no step. A backend whose canvas can change size
    // while no picture is coming (the web page, paused) calls it from within Sleep. Set by the
    // main loop for as long as it runs; empty (nothing to call) otherwise.
    void SetRepaint(std::function<void()> repaint) { repaint_ = std::move(repaint); }

protected:
    // The backend's part of each operation, called only as the contract allows: Initialise
    // and InitialiseAccelerated once each in order, OpenWindow after them, the controls after
    // it with their arguments checked, the window's operations only while it is open.
    // BackendInitialise cleans up after itself when it fails.
    virtual bool BackendInitialise() = 0;
    virtual bool BackendInitialiseAccelerated() = 0;
    virtual bool BackendOpenWindow(int32_t width, int32_t height, const std::string& caption) = 0;
    virtual DrawSurface* BackendCreateCanvas(Rect where) = 0;
    virtual bool BackendCreateSlider(int32_t number, Rect where, int32_t minimum,
                                     int32_t maximum) = 0;
    virtual Event BackendPollEvent() = 0;
    virtual int32_t BackendSliderPosition(int32_t number) = 0;
    virtual void BackendSetWindowTitle(const std::string& text) = 0;
    virtual bool BackendEscapeHeld() = 0;
    virtual void BackendSleep(int32_t milliseconds) = 0;
    // Also called with nothing started, and more than once.
    virtual void BackendShutDown() = 0;

    // Records the failure for Failure() and has the backend say it (ShowFailure); returns
    // false, for `return Fail(...)`. The contract's own checks and the backends fail through
    // it alike.
    bool Fail(ToolkitFailure failure, std::string detail = {});
    // Called for every failure, once Failure() says it: for a backend with somewhere of its
    // own to say it besides the shell's line on stderr. Nothing by default.
    virtual void ShowFailure() {}
    ToolkitFailure LastFailure() const { return failure_; }
    // Draws the picture shown now once more (SetRepaint); false when there is no way to.
    bool Repaint() const {
        if (!repaint_) return false;
        repaint_();
        return true;
    }

private:
    enum class Stage { Down, Initialised, Accelerated, WindowOpen };

    bool OutOfOrder(const char* operation);
    // Whether `where` is a box of the client area, not empty.
    bool InClientArea(const Rect& where) const;
    bool HasSlider(int32_t number) const;

    Stage stage_ = Stage::Down;
    int32_t clientWidth_ = 0, clientHeight_ = 0;
    bool canvasMade_ = false;
    uint32_t slidersMade_ = 0;  // bit n - 1 for slider n
    ToolkitFailure failure_ = ToolkitFailure::NoFailure;
    std::string failureDetail_;
    std::function<void()> repaint_;
};

// The platform's toolkit, chosen when the program is built.
std::unique_ptr<Toolkit> MakeToolkit();
