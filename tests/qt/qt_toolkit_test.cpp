// The Qt toolkit on the offscreen platform, driven through its real widgets with QTest's key
// and mouse events.

#include <qpa/qwindowsysteminterface.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <csignal>

#include "app/layout.h"
#include "app/qt/widgets.h"
#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"
#include "tests/qt/toolkit_fixture.h"

namespace {

QRect ToQRect(Rect r) {
    return QRect(r.x, r.y, r.width, r.height);
}

// Where the slider's thumb is now, in the slider's coordinates.
QPoint ThumbCentre(const QSlider* s) {
    // The style places the thumb from this option alone, so range and position must be copied from
    // the slider; QSlider's own function for filling it is protected. Taking upsideDown straight
    // from invertedAppearance suits a horizontal slider laid out left to right.
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.singleStep = s->singleStep();
    opt.pageStep = s->pageStep();
    opt.upsideDown = s->invertedAppearance();
    opt.subControls = QStyle::SC_All;
    return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s).center();
}

// Draws on `surface` the picture the program shows after its angles were set to `angles`.
void DrawAt(AngleState angles, DrawSurface& surface) {
    // Starts from a new Solid each time, so the result depends only on `angles` and not on
    // pictures drawn before. The angles have to be set before RotateStep, and the step run before
    // DrawFrame.
    Solid solid;
    solid.Angles = angles;
    RotateStep(solid);
    DrawFrame(solid, surface);
}

// A Picture is itself a DrawSurface, so the expected image comes from the same drawing code as the
// canvas's, with no widget, scaling or painting involved.
Picture PictureAt(AngleState angles) {
    Picture p;
    DrawAt(angles, p);
    return p;
}

// The canvas as it is painted, one device pixel per element, 0xFFRRGGBB.
QImage Painted(QWidget* canvas) {
    // The conversion fixes the pixel layout whatever format the grab has. Its top byte is FF, as
    // in a Picture's pixels, so the two can be compared as whole 32-bit values.
    return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether `shown` is `picture` with each pixel a scale x scale block.
bool ShowsPicture(const QImage& shown, const Picture& picture, int scale) {
    // The size is checked first because the loops run over the image: a larger one would ask At
    // for pixels outside the picture. At scale 2, image pixels (0, 0) to (1, 1) all map to picture
    // pixel (0, 0).
    if (shown.width() != Picture::UnscaledWidth * scale ||
        shown.height() != Picture::UnscaledHeight * scale)
        return false;
    for (int y = 0; y < shown.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            if (row[x] != picture.At(x / scale, y / scale)) return false;
    }
    return true;
}

// `from` is set by the program before the key goes down and `to` is the position expected after
// it. Equal values mark an end stop, where the press must raise nothing.
struct KeyCase {
    Qt::Key key;
    int from, to;
};

TEST_F(QtToolkitTest, NavigationKeysRaiseAnEventForEachMoveAndForEachRelease) {
    // Read from the slider rather than written as a number, so the page cases hold whatever page
    // step it is given.
    const int page = slider(2)->pageStep();
    const KeyCase cases[] = {
        {Qt::Key_Right, 100, 101},
        {Qt::Key_Left, 100, 99},
        {Qt::Key_Up, 100, 101},
        {Qt::Key_Down, 100, 99},
        {Qt::Key_PageUp, 100, 100 + page},
        {Qt::Key_PageDown, 100, 100 - page},
        {Qt::Key_Home, 100, 0},
        {Qt::Key_End, 100, 360},
        // At an end stop nothing moves, yet the release is reported.
        {Qt::Key_Left, 0, 0},
        {Qt::Key_Home, 0, 0},
        {Qt::Key_End, 360, 360},
        {Qt::Key_Right, 360, 360},
    };
    Slider* s = slider(2);
    s->setFocus();
    for (const auto& c : cases) {
        const std::string name = QKeySequence(c.key).toString().toStdString();
        s->SetPosition(c.from);
        // This also empties the queue, so the next Drain sees only what the key press raised.
        EXPECT_EQ(Drain(), std::vector<Event>{}) << name << ": set by the program";
        QTest::keyPress(s, c.key);
        const std::vector<Event> moved =
            c.from != c.to ? std::vector<Event>{ControlEvent(2)} : std::vector<Event>{};
        EXPECT_EQ(Drain(), moved) << name << " pressed";
        EXPECT_EQ(toolkit.SliderPosition(2), c.to) << name;
        QTest::keyRelease(s, c.key);
        // The release is expected to raise its event in each case, even when the press moved
        // nothing. For Left at 0 the press gives an empty list and the release gives one event.
        EXPECT_EQ(Drain(), std::vector<Event>{ControlEvent(2)}) << name << " released";
    }
}

TEST_F(QtToolkitTest, APositionSetByTheProgramRaisesNothing) {
    for (int n = 1; n <= 3; ++n) slider(n)->SetPosition(90 * n);
    EXPECT_EQ(Drain(), std::vector<Event>{});
    EXPECT_EQ(toolkit.SliderPosition(3), 270);
}

TEST_F(QtToolkitTest, TabAndShiftTabMoveTheFocusAmongTheSlidersAndRaiseNothing) {
    window->activateWindow();
    // Focus moves only within the active window; without this wait, focusWidget could be null or
    // stale in the loop.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    slider(1)->setFocus();
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int focused;
    };
    // Starting from slider 1, Tab visits 2 and 3 and wraps to 1, then Backtab goes 3 and 2. The
    // last step sends Key_Tab with Shift held, which must also go backwards.
    const Step steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, 2},        {Qt::Key_Tab, Qt::NoModifier, 3},
        {Qt::Key_Tab, Qt::NoModifier, 1},        {Qt::Key_Backtab, Qt::ShiftModifier, 3},
        {Qt::Key_Backtab, Qt::ShiftModifier, 2}, {Qt::Key_Tab, Qt::ShiftModifier, 1},
    };
    for (const auto& step : steps) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (step.modifiers & Qt::ShiftModifier) QTest::keyPress(focus, Qt::Key_Shift);
        QTest::keyPress(focus, step.key, step.modifiers);
        // The release reaches the slider that has just taken the focus.
        QTest::keyRelease(QApplication::focusWidget(), step.key, step.modifiers);
        if (step.modifiers & Qt::ShiftModifier)
            QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Shift);
        EXPECT_EQ(QApplication::focusWidget(), slider(step.focused));
        // Unlike the navigation keys, whose release raises an event, the Tab and Shift releases
        // must leave the queue empty on both the old and the new slider.
        EXPECT_EQ(Drain(), std::vector<Event>{}) << "focus to slider " << step.focused;
    }
    EXPECT_FALSE(toolkit.CanvasWidget()->hasFocus());
}

TEST_F(QtToolkitTest, DraggingTheThumbRaisesEventsWhileMovingAndAtTheEnd) {
    Slider* s = slider(1);
    // The press has to land on the thumb: on the groove it would move the slider instead of
    // starting a drag.
    const QPoint start = ThumbCentre(s);
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_TRUE(s->isSliderDown());
    // The queue is drained after each move because equal neighbouring events merge; drained once
    // at the end, a move that raised nothing would go unnoticed.
    for (int x = start.x() + 40; x <= 320; x += 40) {
        QTest::mouseMove(s, QPoint(x, start.y()));
        EXPECT_EQ(Drain(), std::vector<Event>{ControlEvent(1)}) << "at x = " << x;
    }
    const int dragged = toolkit.SliderPosition(1);
    // The bounds are loose because the exact value under a given x depends on how wide the style
    // draws the thumb.
    EXPECT_GT(dragged, 90);
    EXPECT_LT(dragged, 270);
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(320, start.y()));
    EXPECT_EQ(Drain(), std::vector<Event>{ControlEvent(1)}) << "released";
    // The release reports the end of the drag but must not move the slider again, even if its x
    // differs from that of the last move.
    EXPECT_EQ(toolkit.SliderPosition(1), dragged);
}

TEST_F(QtToolkitTest, ADragThatEndsWhereItBeganStillRaisesTheEndEvent) {
    Slider* s = slider(3);
    const QPoint thumb = ThumbCentre(s);
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, thumb);
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, thumb);
    EXPECT_EQ(Drain(), std::vector<Event>{ControlEvent(3)});
    EXPECT_EQ(toolkit.SliderPosition(3), 0);
}

TEST_F(QtToolkitTest, AClickOnTheGrooveAndTheWheelMoveTheSliderWithEvents) {
    Slider* s = slider(2);
    // The slider is still at 0, so its thumb is at the left and x = 600 falls on the groove. How
    // far such a click moves it is the style's affair, so only a move away from 0 is checked.
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, QPoint(600, 10));
    EXPECT_EQ(Drain(), std::vector<Event>{ControlEvent(2)}) << "pressed";
    const int clicked = toolkit.SliderPosition(2);
    EXPECT_GT(clicked, 0);
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(600, 10));
    EXPECT_EQ(Drain(), std::vector<Event>{ControlEvent(2)}) << "released";

    // An angle delta of 120 is one notch of an ordinary wheel, in eighths of a degree. The event
    // is built by hand and delivered by sendEvent, so its effect is there when the call returns.
    QWheelEvent wheel(QPointF(300, 10), s->mapToGlobal(QPointF(300, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s, &wheel);
    EXPECT_EQ(Drain(), std::vector<Event>{ControlEvent(2)}) << "wheel";
    EXPECT_NE(toolkit.SliderPosition(2), clicked);
}

TEST_F(QtToolkitTest, OnePollHandsOutAtMostOneEventOldestFirst) {
    // Each click is a press and a release, and both raise an event, so six are raised here.
    // Merging with the newest waiting one leaves two, for slider 3 and then slider 1, while the
    // position still counts both clicks on slider 1.
    QTest::keyClick(slider(3), Qt::Key_Right);
    QTest::keyClick(slider(1), Qt::Key_Right);
    QTest::keyClick(slider(1), Qt::Key_Right);  // equal to the newest waiting: adds nothing
    EXPECT_EQ(toolkit.PollEvent(), ControlEvent(3));
    EXPECT_EQ(toolkit.PollEvent(), ControlEvent(1));
    EXPECT_EQ(toolkit.PollEvent(), NoEvent);
    EXPECT_EQ(toolkit.SliderPosition(1), 2);
}

TEST_F(QtToolkitTest, MouseOverTheCanvasRaisesEventsForControlZero) {
    QWidget* c = toolkit.CanvasWidget();
    // Enter and leave are built and sent by hand, so they do not depend on where a real pointer
    // is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), c->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(c, &enter);
    EXPECT_EQ(Drain(), std::vector<Event>{ControlEvent(0)}) << "enter";
    QTest::mouseMove(c, QPoint(100, 100));
    EXPECT_EQ(Drain(), std::vector<Event>{ControlEvent(0)}) << "move";
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(Drain(), std::vector<Event>{ControlEvent(0)}) << "press";
    // A mouse release over the canvas raises nothing, in contrast to the sliders, where it reports
    // the end of a drag.
    QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(Drain(), std::vector<Event>{}) << "release";
    QTest::mousePress(c, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(Drain(), std::vector<Event>{ControlEvent(0)}) << "right press";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(c, &leave);
    EXPECT_EQ(Drain(), std::vector<Event>{ControlEvent(0)}) << "leave";
}

TEST_F(QtToolkitTest, ATerminationSignalIsTakenAsACloseRequest) {
    for (int sig : {SIGTERM, SIGINT}) {
        // raise returns only after the handler has run, so the very next poll must report the
        // close, and only once. Without the toolkit's handlers the default action would end the
        // test process here.
        std::raise(sig);
        EXPECT_EQ(toolkit.PollEvent(), CloseEvent) << sig;
        EXPECT_EQ(toolkit.PollEvent(), NoEvent) << sig;
    }
}

TEST_F(QtToolkitTest, TheWindowHasTheFixedLayout) {
    EXPECT_EQ(window->windowTitle(), "Icosahedron+Dodecahedron");
    const QSize size(WindowWidth, WindowHeight);
    EXPECT_EQ(window->size(), size);
    // Minimum and maximum both equal the size, which is what stops the user from resizing the
    // window.
    EXPECT_EQ(window->minimumSize(), size);
    EXPECT_EQ(window->maximumSize(), size);
    // The window may have no icon of its own or share the application's. Icons have no equality
    // operator, so their cache keys are compared.
    EXPECT_TRUE(window->windowIcon().isNull() ||
                window->windowIcon().cacheKey() == QApplication::windowIcon().cacheKey());
    // The program's own icon, embedded, at the sizes task bars and menus show.
    const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
    for (int size : {16, 24, 32, 48, 64, 128})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(toolkit.CanvasWidget()->geometry(), ToQRect(CanvasRect));
    const char* names[] = {"Rotation about x", "Rotation about y", "Rotation about z"};
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(slider(n)->geometry(), ToQRect(SliderRect(n))) << n;
        EXPECT_EQ(slider(n)->orientation(), Qt::Horizontal) << n;
        EXPECT_EQ(slider(n)->minimum(), 0) << n;
        EXPECT_EQ(slider(n)->maximum(), 360) << n;
        EXPECT_EQ(slider(n)->singleStep(), 1) << n;
        EXPECT_EQ(toolkit.SliderPosition(n), 0) << n;
        EXPECT_EQ(slider(n)->accessibleName(), names[n - 1]) << n;
        // A bit test, so a policy that also accepts clicks passes as well.
        EXPECT_TRUE(slider(n)->focusPolicy() & Qt::TabFocus) << n;
    }
    EXPECT_EQ(toolkit.CanvasWidget()->focusPolicy(), Qt::NoFocus);
}

// A canvas has no picture before its first size: a picture drawn then is left out, and the
// first picture is made at that size, white until drawn on.
TEST_F(QtToolkitTest, ACanvasDrawsNothingBeforeItsFirstSizeAndThenAtThatSize) {
    // A queue of its own keeps this canvas's events apart from the toolkit's. It is declared
    // before the canvas and so destroyed after it.
    EventQueue queue;
    Canvas early(window, queue, {});
    DrawSurface& surface = early.Surface();
    EXPECT_FALSE(surface.BeginDrawing()) << "made";
    DrawAt({10, 20, 30}, surface);
    // Qt holds back the resize event of a hidden widget until it is shown, so setting the geometry
    // alone does not yet give the canvas a picture.
    early.setGeometry(0, 0, 2 * Picture::UnscaledWidth, 2 * Picture::UnscaledHeight);
    EXPECT_FALSE(surface.BeginDrawing()) << "placed while hidden";
    early.show();
    // White here also shows that the picture drawn before the first size was dropped, not kept and
    // painted later.
    EXPECT_TRUE(ShowsPicture(Painted(&early), Picture(), 2)) << "white";
    DrawAt({10, 20, 30}, surface);
    EXPECT_EQ(early.Shown().Scale(), *PictureScale::Of(2));
    EXPECT_TRUE(ShowsPicture(Painted(&early), PictureAt({10, 20, 30}), 2)) << "drawn";
}

TEST_F(QtToolkitTest, EndDrawingRepaintsTheCanvasAloneBeforeReturning) {
    Drain();  // nothing left for Qt to paint
    PaintCounter canvasPaints(toolkit.CanvasWidget()), windowPaints(window),
        sliderPaints(slider(1));
    // No event loop runs between this call and the checks, so a repaint that was merely scheduled
    // would leave the count at 0.
    DrawAt({10, 20, 30}, *canvas);
    EXPECT_EQ(canvasPaints.paints, 1);
    EXPECT_EQ(windowPaints.paints, 0);
    EXPECT_EQ(sliderPaints.paints, 0);
}

TEST_F(QtToolkitTest, EscapeFollowsTheApplicationsKeyEventsWhereThereIsNoKeyboardState) {
    EXPECT_FALSE(toolkit.EscapeHeld());
    QTest::keyPress(slider(1), Qt::Key_Escape);
    EXPECT_TRUE(toolkit.EscapeHeld());
    QTest::keyRelease(slider(1), Qt::Key_Escape);
    EXPECT_FALSE(toolkit.EscapeHeld());
    // Escape goes to a slider, yet neither its press nor its release may count as a slider event.
    EXPECT_EQ(Drain(), std::vector<Event>{});
}

// A release that goes to another application never reaches this one: losing the focus
// releases Escape, or the next poll would end the program.
TEST_F(QtToolkitTest, EscapeIsReleasedWhenTheApplicationLosesTheFocus) {
    window->activateWindow();
    // The application must be active first, or there would be no loss of focus to report.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyPress(slider(1), Qt::Key_Escape);
    ASSERT_TRUE(toolkit.EscapeHeld());
    // What the platform reports when another application's window takes the focus.
    QWindowSystemInterface::handleWindowActivated(nullptr, Qt::ActiveWindowFocusReason);
    // Delivers the queued report now, so that the application state has changed before the checks.
    QWindowSystemInterface::flushWindowSystemEvents();
    EXPECT_EQ(QGuiApplication::applicationState(), Qt::ApplicationInactive);
    EXPECT_FALSE(toolkit.EscapeHeld());
}

// Never meant to do anything: its address serves as a mark that tells the process's own handler
// from the toolkit's.
void OwnHandler(int) {}

using Handler = void (*)(int);
Handler HandlerOf(int sig) {
    // With a null new action, sigaction only reports the current one and leaves it in place.
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    return now.sa_handler;
}

struct SignalCase {
    const char* name;
    const char* platform;  // QT_QPA_PLATFORM
    bool starts;
};

// The program's own handlers are there only while the toolkit runs: whatever the process had
// before comes back when it shuts down, after a run and after a failed start-up.
TEST(QtToolkitProcessTest, TheTerminationSignalsHandlersAreRestoredAtShutdown) {
    const SignalCase cases[] = {
        {"after a run", "offscreen", true},
        {"after a failed start-up", "no-such-platform", false},
    };
    for (const auto& c : cases) {
        const SessionEnvironment environment{{"QT_QPA_PLATFORM", c.platform}};
        struct sigaction own {
        }, term{}, interrupt{};
        own.sa_handler = OwnHandler;
        sigemptyset(&own.sa_mask);
        // Installs the mark and saves what was there, so that the end of the loop can put it back
        // for later tests in this process.
        sigaction(SIGTERM, &own, &term);
        sigaction(SIGINT, &own, &interrupt);
        QtToolkit toolkit;
        EXPECT_EQ(toolkit.Initialise(), c.starts) << c.name << ": " << toolkit.Failure();
        if (c.starts) {
            EXPECT_NE(HandlerOf(SIGTERM), OwnHandler) << c.name << ": not caught while running";
            EXPECT_NE(OpenProgramWindow(toolkit), nullptr) << c.name << ": " << toolkit.Failure();
            toolkit.ShutDown();
        }
        // After a failed start ShutDown is not called and the toolkit still exists here, so
        // Initialise itself must have left the handlers as they were.
        EXPECT_EQ(HandlerOf(SIGTERM), OwnHandler) << c.name;
        EXPECT_EQ(HandlerOf(SIGINT), OwnHandler) << c.name;
        sigaction(SIGTERM, &term, nullptr);
        sigaction(SIGINT, &interrupt, nullptr);
    }
}

struct StartUpFailure {
    const char* platform;  // QT_QPA_PLATFORM, or nullptr to leave it unset
    const char* display;   // DISPLAY, or nullptr to leave it unset
    const char* failure;
};

// No Wayland session and no X server: each case's environment is all there is.
TEST(QtToolkitStartUpTest, AFailedCheckSaysWhatFailedBeforeQtStarts) {
    // The second and third cases name a display that no server answers; the last names a platform
    // that is refused by name before a display matters.
    const StartUpFailure cases[] = {
        {nullptr, nullptr, "cannot open the display"},
        {nullptr, ":9731", "cannot open the display"},
        {"xcb", ":9731", "cannot open the display"},
        {"no-such-platform", nullptr,
         "the platform \"no-such-platform\" is not supported; QT_QPA_PLATFORM may name xcb or "
         "wayland"},
    };
    for (const auto& c : cases) {
        // The environment has to be set before Initialise, which reads it, and stays in force
        // until the end of the iteration.
        const SessionEnvironment environment{{"QT_QPA_PLATFORM", c.platform},
                                             {"DISPLAY", c.display}};
        QtToolkit toolkit;
        EXPECT_FALSE(toolkit.Initialise()) << c.failure;
        EXPECT_EQ(toolkit.Failure(), c.failure);
        // No application object may exist yet: Qt aborts the process when it cannot start its
        // platform, so the failure has to be found before one is made.
        EXPECT_EQ(QCoreApplication::instance(), nullptr);
    }
}

}  // namespace
