#include "app/qt/qt_toolkit.h"

#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>

#include <QDeadlineTimer>
#include <QLibraryInfo>
#include <QScreen>
#include <QSignalBlocker>
#include <QVersionNumber>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "app/accessible_text.h"
#include "app/qt/accessibility.h"
#include "app/qt/broken_pipes.h"
#include "app/qt/colour_depth.h"
#include "app/qt/program_icon.h"
#include "app/qt/qt_messages.h"
#include "app/qt/runtime_directory.h"
#include "app/qt/scale_factor.h"
#include "app/qt/session_bus.h"
#include "app/qt/termination_signals.h"

namespace {

// How long the window manager may take to say how wide its frame will be.
constexpr int32_t FrameExtentsTimeoutMs = 500;
// Where it says nothing: how many times, and for how long after the window is shown, a window
// the manager put partly off its screen is put back.
constexpr int32_t MostPlacings = 2;
constexpr int32_t PlacingTimeMs = 3000;

// Qt keeps referring to the arguments it was given; the program takes none of its own, so Qt
// sees none either.
int argumentCount = 1;
char programName[] = "polyhedra";
char* arguments[] = {programName, nullptr};

// The desktop entry's name without ".desktop", by which desktops tie the window to its menu
// entry and icon: Wayland's app_id, and on X11 the properties X11Connection sets.
constexpr char DesktopFileName[] = "io.github.polyhedra.Polyhedra";

// Qt's native handle of one Wayland resource ("wl_display", or "surface" of `window`).
void* WaylandResource(const char* name, QWindow* window = nullptr) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (native == nullptr) return nullptr;
    return window == nullptr ? native->nativeResourceForIntegration(name)
                             : native->nativeResourceForWindow(name, window);
}

// A hidden 1 x 1 window that the platform actually makes.
bool HiddenWindowCanBeMade() {
    QWindow probe;
    probe.resize(1, 1);
    probe.create();
    return probe.handle() != nullptr;
}

}  // namespace

std::unique_ptr<Toolkit> MakeToolkit() {
    return std::make_unique<QtToolkit>();
}

bool QtToolkit::BackendInitialise() {
    started_ = true;
    CatchTerminationSignals();
    IgnoreBrokenPipes();
    PrepareSessionBus();
    if (!ReachDisplay()) {
        BackendShutDown();
        return false;
    }
    return true;
}

// The platform is chosen first: a Wayland display is found in the session's runtime directory,
// which may then be replaced by a private one.
bool QtToolkit::ReachDisplay() {
    ToolkitFailure failure = ToolkitFailure::NoFailure;
    if (!ChoosePlatform(platform_, failure)) return Fail(failure, platform_.name);
    if (!PrepareRuntimeDirectory()) return Fail(ToolkitFailure::RuntimeDirectory);
    if (platform_.kind == PlatformKind::X11 && !x11_.Open())
        return Fail(platform_.waylandSilent ? ToolkitFailure::DisplayAnswer
                                            : ToolkitFailure::OpenDisplay);
    return true;
}

bool QtToolkit::BackendInitialiseAccelerated() {
    if (!CheckScreenBeforeQt()) return false;
    StartApplication();
    return CheckScreenThroughQt();
}

// On X11, on the program's own connection: Qt's xcb plugin would end the process on a screen
// it cannot use.
bool QtToolkit::CheckScreenBeforeQt() {
    ToolkitFailure failure = ToolkitFailure::NoFailure;
    if (platform_.kind == PlatformKind::X11 && !x11_.CheckScreen(failure)) return Fail(failure);
    return true;
}

void QtToolkit::StartApplication() {
    RouteQtMessages();
    // Qt 6.4 would load its OpenGL integration (Mesa: EGL, a rasteriser, LLVM) only to learn
    // whether it could draw title bars itself; where the compositor draws none, the window
    // has its own (TitleBar), chosen from the compositor's globals.
    if (platform_.kind == PlatformKind::Wayland)
        qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
    // Read by Qt as the application object is made. On X11 the screen's size is known already:
    // no scale past the one at which the usual window covers it, on the whole or on any screen.
    double largest = PictureScale::Maximum;
    if (platform_.kind == PlatformKind::X11) {
        const auto [width, height] = x11_.ScreenSize();
        largest = std::min(double(width) / WindowWidth, double(height) / WindowHeight);
    }
    BoundScaleFactor(largest);
    BoundScreenScaleFactors(largest);
    // Read by the platform as the application object is made.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopFileName));
    application_ = std::make_unique<QApplication>(argumentCount, arguments);
    QApplication::setWindowIcon(ProgramIcon());
    // Qt's xcb plugin has just set Xlib's process-wide handler for a lost connection, and the
    // server has answered its first questions.
    x11_.EndProcessWhenLost();
    x11_.Answered();
    if (platform_.kind != PlatformKind::X11) application_->installEventFilter(&escapeWatch_);
}

bool QtToolkit::CheckScreenThroughQt() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return Fail(ToolkitFailure::NoScreen);
    if (platform_.kind == PlatformKind::Wayland && !wayland_.Open(WaylandResource("wl_display")))
        return Fail(ToolkitFailure::OpenDisplay);
    if (!AcceptedDepth(screen->depth())) return Fail(ToolkitFailure::ColourDepth);
    // On X11 the probe was made before Qt started.
    if (platform_.kind != PlatformKind::X11 && !HiddenWindowCanBeMade())
        return Fail(ToolkitFailure::WindowOnDisplay);
    return true;
}

bool QtToolkit::BackendOpenWindow(int32_t width, int32_t height, const std::string& caption) {
    InstallAccessibility();
    window_ = std::make_unique<MainWindow>(queue_);
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (platform_.kind == PlatformKind::Wayland && !wayland_.DecoratesWindows()) {
        // Qt drops the frameless flag beside any hint for a title bar.
        flags = Qt::Window | Qt::FramelessWindowHint;
        clientTop_ = TitleBar::BarHeight;
        titleBar_ = new TitleBar(window_.get());
    }
    window_->setWindowFlags(flags);
    window_->setWindowTitle(QString::fromStdString(caption));
    // The window manager's frame depends on whether the window can be resized.
    window_->setFixedSize(width, height + clientTop_);
    window_->winId();  // the native window, not yet shown, for the frame extents
    if (platform_.kind == PlatformKind::X11) {
        SetDesktopFileName(x11_, window_->winId(), DesktopFileName);
        const std::optional<FrameExtents> told =
            RequestFrameExtents(x11_, window_->winId(), FrameExtentsTimeoutMs);
        frameUntold_ = !told;
        frame_ = told.value_or(FrameExtents{});
    }
    usual_ = QSize(width, height);
    const QSize client = FittingClientSize(width, height);
    fittedRatio_ = window_->devicePixelRatioF();
    const QSize outer(client.width(), client.height() + clientTop_);
    window_->setFixedSize(outer);
    window_->setGeometry(QRect(CentredClientPosition(outer.width(), outer.height()), outer));
    window_->OnResize([this] { LayOut(); });
    // Qt tells of the new screen before it gives the window its size at the new scale: the
    // fitting waits for that.
    QObject::connect(window_->windowHandle(), &QWindow::screenChanged, window_.get(),
                     [this] { QTimer::singleShot(0, window_.get(), [this] { FollowScreen(); }); });
    LayOut();
    if (platform_.kind == PlatformKind::X11) {
        x11_.WatchWindow(window_->winId());
        if (frameUntold_) {
            placings_ = MostPlacings;
            placingEnd_ =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(PlacingTimeMs);
            x11_.WatchFrame([this, id = uint64_t{window_->winId()}](const void* event) {
                if (MayMoveFrame(event, id, frameWindow_)) frameMoved_ = true;
            });
        }
    }
    window_->show();
    window_->activateWindow();
    if (window_->windowHandle() == nullptr) return Fail(ToolkitFailure::CannotOpenWindow);
    if (platform_.kind == PlatformKind::Wayland) TakeConfiguredSizes();
    return true;
}

// The compositor keeps a floating window to the fixed size it was told as the window's smallest
// and largest. Where it tiles, maximises or fills the screen with the window it configures
// another size, which Qt would bound by the same limits again, keeping the fixed size in a
// larger tile. So Qt is told no limits, and the compositor is told the fixed size again in
// their place, before the window's next commit applies either.
void QtToolkit::TakeConfiguredSizes() {
    const QSize fixed = window_->size();
    window_->setMinimumSize(0, 0);
    window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    wayland_.LimitSize(WaylandResource("xdg_toplevel", window_->windowHandle()), fixed.width(),
                       fixed.height());
}

QSize QtToolkit::FittingClientSize(int32_t width, int32_t height) {
    // On X11 the frame comes from the window manager, in device pixels; elsewhere the platform
    // knows it, in Qt's device-independent ones.
    const qreal ratio = window_->devicePixelRatioF();
    QMarginsF frame(frame_.left / ratio, frame_.top / ratio, frame_.right / ratio,
                    frame_.bottom / ratio);
    if (platform_.kind != PlatformKind::X11 && window_->windowHandle() != nullptr)
        frame = window_->windowHandle()->frameMargins();
    const QScreen* screen =
        window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    const QRect free = screen->availableGeometry();
    const double fraction =
        FittingFraction(free.width() - frame.left() - frame.right(),
                        free.height() - frame.top() - frame.bottom() - clientTop_, width, height);
    sliderHeight_ = SliderHeightAt(fraction);
    return {SizeAt(width, fraction), SizeAt(height, fraction)};
}

QPoint QtToolkit::CentredClientPosition(int32_t width, int32_t height) {
    // The frame comes in device pixels, Qt places windows in device-independent ones: the
    // sums are made in device pixels.
    const FrameExtents& frame = frame_;
    const qreal scale = window_->devicePixelRatioF();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    auto device = [scale](int32_t size) { return static_cast<int32_t>(qRound(size * scale)); };
    auto start = [](int32_t screenSize, int32_t outerSize) {
        return std::max(0, (screenSize - outerSize) / 2);
    };
    const int32_t x = start(device(screen.width()), device(width) + frame.left + frame.right);
    const int32_t y = start(device(screen.height()), device(height) + frame.top + frame.bottom);
    return screen.topLeft() +
           QPoint(qRound((x + frame.left) / scale), qRound((y + frame.top) / scale));
}

QPoint QtToolkit::ClientPositionOnScreen(QSize outer) {
    // In device pixels, as the frame is; then in Qt's, which start at the screen's origin.
    const QPlatformWindow* native = window_->windowHandle()->handle();
    const QPlatformScreen* screen = window_->screen()->handle();
    const QRect area = screen->availableGeometry();
    const QRect now = native->geometry();
    const qreal ratio = window_->devicePixelRatioF();
    const FrameExtents& frame = frame_;
    auto onto = [](int32_t at, int32_t size, int32_t first, int32_t room) {
        return std::max(first, std::min(at, first + room - size));
    };
    const int32_t x =
        onto(now.x() - frame.left, qRound(outer.width() * ratio) + frame.left + frame.right,
             area.x(), area.width()) +
        frame.left;
    const int32_t y =
        onto(now.y() - frame.top, qRound(outer.height() * ratio) + frame.top + frame.bottom,
             area.y(), area.height()) +
        frame.top;
    const QPoint origin = screen->geometry().topLeft();
    return origin + QPoint(qRound((x - origin.x()) / ratio), qRound((y - origin.y()) / ratio));
}

void QtToolkit::FitToScreen(bool centred) {
    const QSize client = FittingClientSize(usual_.width(), usual_.height());
    fittedRatio_ = window_->devicePixelRatioF();
    const QSize outer(client.width(), client.height() + clientTop_);
    // A fixed size the same in Qt's pixels as before changes nothing by itself, though the
    // window's size in them has changed with the scale; and Qt gives the manager the least and
    // largest size, in device pixels, only when they change in its own.
    window_->setFixedSize(outer);
    window_->resize(outer);
    if (QPlatformWindow* native = window_->windowHandle()->handle(); native != nullptr)
        native->propagateSizeHints();
    if (platform_.kind == PlatformKind::X11) {
        const QPoint at = centred ? CentredClientPosition(outer.width(), outer.height())
                                  : ClientPositionOnScreen(outer);
        window_->setGeometry(QRect(at, outer));
    }
    LayOut();
}

void QtToolkit::FollowScreen() {
    // A Wayland window's size is in logical pixels, the same at every scale (and a tiled one's
    // is the compositor's); its canvas takes the new output's scale by itself.
    if (platform_.kind == PlatformKind::Wayland) return;
    if (!window_ || window_->devicePixelRatioF() == fittedRatio_) return;
    FitToScreen(false);
}

void QtToolkit::FollowFrame() {
    frameMoved_ = false;
    if (!window_) return;
    const std::optional<MappedFrame> frame = MeasureFrame(x11_, window_->winId());
    if (!frame) return;
    frameWindow_ = frame->window;
    frame_ = frame->extents;
    if (placings_ == 0) return;
    if (std::chrono::steady_clock::now() > placingEnd_) {
        placings_ = 0;
        return;
    }
    const QRect box(frame->x, frame->y, frame->width, frame->height);
    if (window_->screen()->handle()->availableGeometry().contains(box)) return;
    --placings_;
    FitToScreen(true);
}

void QtToolkit::LayOut() {
    if (!window_) return;
    const QSize size = window_->size();
    if (titleBar_ != nullptr) titleBar_->setGeometry(0, 0, size.width(), clientTop_);
    const ClientLayout layout =
        LayOutClient(size.width(), std::max(0, size.height() - clientTop_), sliderHeight_);
    auto place = [this](QWidget* widget, const Rect& r) {
        if (widget != nullptr) widget->setGeometry(r.x, r.y + clientTop_, r.width, r.height);
    };
    place(canvas_, layout.canvas);
    for (int32_t n = 1; n <= SliderCount; ++n) place(sliders_[n - 1], layout.sliders[n - 1]);
}

DrawSurface* QtToolkit::BackendCreateCanvas(Rect /*where*/) {
    // Presents for the pictures past Qt's painting, at every scale.
    Canvas::Presents presents;
    if (platform_.kind == PlatformKind::X11) {
        presents.x11 = [this](PictureScale scale, int32_t x, int32_t y) {
            return X11Present::Make(x11_, window_->winId(), x, y, scale);
        };
    }
    if (platform_.kind == PlatformKind::Wayland) {
        presents.wayland = [this](std::unique_ptr<WaylandPresent> reused, PictureScale scale,
                                  double ratio, int32_t x, int32_t y) {
            return MakeWaylandPresent(std::move(reused), scale, ratio, x, y);
        };
        presents.ratio = [this] { return ShownRatio(); };
    }
    canvas_ = new Canvas(window_.get(), queue_, std::move(presents));
    LayOut();
    canvas_->show();
    return &canvas_->Surface();
}

std::optional<double> QtToolkit::ShownRatio() {
    QWindow* window = window_ ? window_->windowHandle() : nullptr;
    // Without a viewport the canvas's buffers can only be at the window's buffer scale.
    if (window == nullptr || window->handle() == nullptr || wayland_.Viewporter() == nullptr)
        return std::nullopt;
    const QScreen* screen = window->screen();
    // A surface may have one fractional scale object only, and Qt from 6.5 on makes its own:
    // there the window's surface is not watched (the compositor would end the connection).
    static const bool qtWatchesScale = QLibraryInfo::version() >= QVersionNumber(6, 5);
    return wayland_.ScaleOf(qtWatchesScale ? nullptr : WaylandResource("surface", window),
                            screen != nullptr ? screen->name().toStdString() : std::string());
}

std::unique_ptr<WaylandPresent> QtToolkit::MakeWaylandPresent(
    std::unique_ptr<WaylandPresent> reused, PictureScale scale, double ratio, int32_t x,
    int32_t y) {
    QWindow* window = window_->windowHandle();
    if (window == nullptr || window->handle() == nullptr || !(ratio > 0)) return nullptr;
    SurfacePlace place;
    if (ratio == std::floor(ratio)) {
        // At a whole scale the buffers are at that buffer scale: the surface's coordinates are
        // the device's pixels divided by it, and the place must be a whole number of them.
        const auto k = static_cast<int32_t>(ratio);
        if (x % k != 0 || y % k != 0 || scale.Width() % k != 0 || scale.Height() % k != 0)
            return nullptr;  // and `reused` with it
        place = {x / k, y / k, scale.Width() / k, scale.Height() / k, k};
    } else {
        // Through a viewport, at the logical size the picture's device pixels take.
        auto logical = [ratio](int32_t device) {
            return static_cast<int32_t>(std::lround(device / ratio));
        };
        place = {logical(x), logical(y), logical(scale.Width()), logical(scale.Height()), 0};
    }
    if (reused && reused->Reshape(place, scale)) return reused;
    reused.reset();  // its surface goes before the new one is made
    return WaylandPresent::Make(wayland_, WaylandResource("surface", window), place, scale);
}

bool QtToolkit::BackendCreateSlider(int32_t number, Rect /*where*/, int32_t minimum,
                                    int32_t maximum) {
    auto* slider = new Slider(window_.get(), number, queue_);
    sliders_[number - 1] = slider;
    LayOut();
    {
        const QSignalBlocker quiet(slider);
        slider->setRange(minimum, maximum);
    }
    slider->SetPosition(minimum);
    slider->setAccessibleName(QString::fromStdString(SliderName(number)));
    slider->show();
    return true;
}

Event QtToolkit::BackendPollEvent() {
    // The first picture has been drawn: once the server has taken it, the start-up is over.
    x11_.EndStartUp();
    // The loop runs: a termination signal is a close request from now on.
    TakeCloseRequests();
    x11_.Service();
    if (frameMoved_) FollowFrame();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (TakeTerminationRequest()) return {Event::Kind::Close, 0};
    return queue_.Pop();
}

int32_t QtToolkit::BackendSliderPosition(int32_t number) {
    return sliders_[number - 1]->value();
}

void QtToolkit::BackendSetWindowTitle(const std::string& text) {
    window_->setWindowTitle(QString::fromStdString(text));
}

bool QtToolkit::BackendEscapeHeld() {
    return platform_.kind == PlatformKind::X11 ? x11_.EscapeHeld() : escapeWatch_.Held();
}

void QtToolkit::BackendSleep(int32_t milliseconds) {
    if (!application_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    // Qt serves its own work while the sleep lasts: accessibility requests, exposure, and input,
    // which goes into the queue for the polls to come. The sleep still ends at its deadline; the
    // timer only wakes the wait, started again with the time left, rounded up to a millisecond,
    // if it fires early. It lives as long as the application.
    if (!wake_) {
        wake_ = new QTimer(application_.get());
        wake_->setSingleShot(true);
        wake_->setTimerType(Qt::PreciseTimer);
    }
    const QDeadlineTimer deadline(std::chrono::milliseconds(milliseconds), Qt::PreciseTimer);
    while (!deadline.hasExpired()) {
        if (!wake_->isActive())
            wake_->start(static_cast<int>((deadline.remainingTimeNSecs() + 999'999) / 1'000'000));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    wake_->stop();
}

void QtToolkit::BackendShutDown() {
    if (!started_) return;
    x11_.BoundShutDown();
    x11_.WatchWindow(0);
    x11_.WatchFrame(nullptr);
    wayland_.Unwatch();  // before the window's surface goes
    window_.reset();
    canvas_ = nullptr;
    sliders_ = {};
    titleBar_ = nullptr;
    clientTop_ = 0;
    // Our objects on Qt's connection go before Qt closes it.
    wayland_.Close();
    frame_ = {};
    frameUntold_ = frameMoved_ = false;
    frameWindow_ = 0;
    placings_ = 0;
    fittedRatio_ = 0;
    sliderHeight_ = UsualSliderHeight;
    if (application_) application_->removeEventFilter(&escapeWatch_);
    application_.reset();
    RestoreQtMessages();
    x11_.Close();
    RestoreBrokenPipes();
    RestoreTerminationSignals();
    started_ = false;
}

Slider* QtToolkit::SliderWidget(int32_t number) const {
    return number >= 1 && number <= SliderCount ? sliders_[number - 1] : nullptr;
}
