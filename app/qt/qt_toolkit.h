#pragma once
// The Toolkit on Qt 6 Widgets. Its own event queue is filled from Qt's signals and events and
// handed out one event per poll; each poll lets Qt do its pending work without waiting.
//
// Start-up, in the shell's order: Initialise chooses the platform and checks that its display
// can be reached; InitialiseAccelerated checks the screen, starts the Qt application and checks
// the screen again through Qt. Everything Qt would give up on with a message of its own is
// checked before Qt meets it.

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <array>
#include <chrono>
#include <memory>
#include <optional>

#include "app/event_queue.h"
#include "app/layout.h"
#include "app/qt/platform_choice.h"
#include "app/qt/title_bar.h"
#include "app/qt/wayland_connection.h"
#include "app/qt/widgets.h"
#include "app/qt/x11_connection.h"
#include "app/qt/x11_window_manager.h"
#include "app/toolkit.h"

class QtToolkit final : public Toolkit {
public:
    QtToolkit() = default;
    ~QtToolkit() override { ShutDown(); }

    // For the backend's tests: the widgets, once made, and the queue.
    MainWindow* Window() const { return window_.get(); }
    Canvas* CanvasWidget() const { return canvas_; }
    Slider* SliderWidget(int32_t number) const;
    TitleBar* TitleBarWidget() const { return titleBar_; }
    const EventQueue& Queue() const { return queue_; }

private:
    bool BackendInitialise() override;
    bool BackendInitialiseAccelerated() override;
    bool BackendOpenWindow(int32_t width, int32_t height, const std::string& caption) override;
    DrawSurface* BackendCreateCanvas(Rect where) override;
    bool BackendCreateSlider(int32_t number, Rect where, int32_t minimum, int32_t maximum) override;
    Event BackendPollEvent() override;
    int32_t BackendSliderPosition(int32_t number) override;
    void BackendSetWindowTitle(const std::string& text) override;
    bool BackendEscapeHeld() override;
    void BackendSleep(int32_t milliseconds) override;
    void BackendShutDown() override;

    // Initialise's step: the platform chosen and its display reached.
    bool ReachDisplay();
    // InitialiseAccelerated's three steps, in this order.
    bool CheckScreenBeforeQt();
    void StartApplication();
    bool CheckScreenThroughQt();
    // On Wayland, from the window's showing on: a size the compositor configures (tiled,
    // maximised) is taken as it is, as on X11.
    void TakeConfiguredSizes();
    // The client area of `width` x `height` where it fits on the window's screen with frame_
    // round it, else the largest fraction of it that does; sets sliderHeight_ to match.
    QSize FittingClientSize(int32_t width, int32_t height);
    // Where the client area goes for the window's frame, where the platform reports one, to
    // be centred on the whole primary screen, never left of or above it.
    QPoint CentredClientPosition(int32_t width, int32_t height);
    // Where a window of outer size `outer` (at the window's scale) goes for its frame to lie on
    // the window's screen, moved the least from where it is now; at the screen's top left
    // where it is larger.
    QPoint ClientPositionOnScreen(QSize outer);
    // The usual layout fitted to the window's screen as it is now (its scale, its size, frame_)
    // again: the window's size, its sliders' height and, on X11, its place, centred on the
    // primary screen (`centred`) or moved onto its screen.
    void FitToScreen(bool centred);
    // Moved onto a screen of another scale, the window takes the usual layout at that scale,
    // fitted to that screen, as at the start.
    void FollowScreen();
    // Where the X window manager tells nothing of its frame: the frame measured once the window
    // is mapped, and, the first times, a window the manager put partly off its screen fitted
    // with that frame and centred again. A window the user moves later stays where it is put.
    void FollowFrame();
    // The canvas's present on Wayland for a picture at `scale` with its top left at (x, y) in
    // the window's device pixels, `ratio` of them a logical pixel: `reused` shaped again where
    // it can be, else a new one.
    std::unique_ptr<WaylandPresent> MakeWaylandPresent(std::unique_ptr<WaylandPresent> reused,
                                                       PictureScale scale, double ratio, int32_t x,
                                                       int32_t y);
    // On Wayland, the scale the compositor shows the window at, where a viewport can show the
    // canvas's pictures at it; nothing where they are to be at Qt's buffer scale.
    std::optional<double> ShownRatio();
    // Places the title bar, the canvas and the sliders made so far in the window's client area
    // as it is now (LayOutClient): the usual layout at the usual size, which is the one the
    // shell asks for.
    void LayOut();

    PlatformChoice platform_;
    X11Connection x11_;
    WaylandConnection wayland_;  // beside Qt's, on Wayland, from the application's start
    std::unique_ptr<QApplication> application_;
    EscapeWatch escapeWatch_;
    EventQueue queue_;
    std::unique_ptr<MainWindow> window_;
    Canvas* canvas_ = nullptr;                    // owned by window_
    std::array<Slider*, SliderCount> sliders_{};  // slider n at [n - 1], owned by window_
    TitleBar* titleBar_ = nullptr;                // owned by window_, where Qt would draw its own
    int32_t clientTop_ = 0;  // the client area's top in the window: below titleBar_
    FrameExtents frame_;     // the window manager's frame round the window, on X11
    int32_t sliderHeight_ = UsualSliderHeight;
    QSize usual_;               // the client area the shell asked for
    qreal fittedRatio_ = 0;     // the device pixel ratio the window was last fitted at
    bool frameUntold_ = false;  // on X11, where the manager tells nothing of its frame
    bool frameMoved_ = false;   // since FollowFrame last measured it
    uint64_t frameWindow_ = 0;  // the manager's frame round the window, once measured
    int32_t placings_ = 0;      // how many more times FollowFrame may put the window back
    std::chrono::steady_clock::time_point placingEnd_;  // and until when
    QPointer<QTimer> wake_;  // wakes Sleep's wait; owned by application_, made at the first sleep
    bool started_ = false;
};
