// The toolkit's sleep on the offscreen platform: Qt does its own work while the sleep lasts,
// the events that work raises wait in the toolkit's queue for the polls, and the sleep still
// lasts its whole time without keeping the processor busy.

#include <sys/resource.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <chrono>

#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "tests/qt/toolkit_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

void PostKey(QWidget* target, Qt::Key key) {
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

double ThreadCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

TEST_F(QtToolkitTest, InputDuringTheSleepIsServedAndItsEventsComeOutOnePerPollInOrder) {
    slider(1)->setFocus();
    PostKey(slider(1), Qt::Key_Right);
    PostKey(slider(2), Qt::Key_End);
    PostKey(slider(1), Qt::Key_Right);
    toolkit.Sleep(50);
    // Served by the sleep, before any poll.
    EXPECT_EQ(slider(1)->value(), 2);
    EXPECT_EQ(slider(2)->value(), 360);
    EXPECT_EQ(toolkit.Queue().Size(), 3u);
    EXPECT_EQ(toolkit.PollEvent(), ControlEvent(1));
    EXPECT_EQ(toolkit.PollEvent(), ControlEvent(2));
    EXPECT_EQ(toolkit.PollEvent(), ControlEvent(1));
    EXPECT_EQ(toolkit.PollEvent(), NoEvent);
}

TEST_F(QtToolkitTest, ACloseRequestDuringTheSleepWaitsForItsPoll) {
    QCoreApplication::postEvent(window, new QCloseEvent);
    toolkit.Sleep(50);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(toolkit.PollEvent(), CloseEvent);
}

TEST_F(QtToolkitTest, AnExposureDuringTheSleepIsPaintedThen) {
    Solid solid;
    solid.Angles = {30, 40, 50};
    RotateStep(solid);
    DrawFrame(solid, *canvas);
    Drain();
    PaintCounter paints(toolkit.CanvasWidget());
    toolkit.CanvasWidget()->update();
    toolkit.Sleep(50);
    EXPECT_EQ(paints.paints, 1);
}

TEST_F(QtToolkitTest, TheSleepLastsItsWholeTimeWithoutKeepingTheProcessorBusy) {
    Drain();
    for (const int ms : {1, 50, 200}) {
        const double cpu = ThreadCpuMs();
        const auto start = Clock::now();
        toolkit.Sleep(ms);
        const double waited =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        EXPECT_GE(waited, ms);
        // A busy wait would take about the whole time.
        EXPECT_LT(ThreadCpuMs() - cpu, 0.25 * ms + 5) << ms << " ms";
    }
}

}  // namespace
