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
    // The client area of `width` x `height` where it fits on the window's screen with frame_
    // round it, else the largest fraction of it that does; sets sliderHeight_ to match.
    QSize FittingClientSize(int32_t width, int32_t height);
    // Where the client area goes for the window's frame, where the platform reports one, to
    // be centred on the whole primary screen, never left of or above it.
    QPoint CentredClientPosition(int32_t width, int32_t height);
    // The canvas's present on Wayland for a picture at `scale` with its top left at (x, y) in
    // the window's device pixels, `ratio` of them a logical pixel.
    std::unique_ptr<WaylandPresent> MakeWaylandPresent(PictureScale scale, double ratio, int32_t x,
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
    QPointer<QTimer> wake_;  // wakes Sleep's wait; owned by application_, made at the first sleep
    bool started_ = false;
};
