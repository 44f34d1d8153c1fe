#include "app/shell.h"

#include <gtest/gtest.h>

#include "geometry/rotation.h"
#include "render/frame_renderer.h"
#include "testing/fake_toolkit.h"

namespace {

using Log = std::vector<std::string>;

const Event kSlider2{Event::Kind::Control, 2};
const Event kCanvas{Event::Kind::Control, 0};
const Event kClose{Event::Kind::Close, 0};

const Log kStartUp = {
    "initialise",
    "accelerated",
    "window 640x540 Icosahedron+Dodecahedron",
    "canvas 0,0 640x480",
    "slider 1 0,480 640x20 0..360",
    "slider 2 0,500 640x20 0..360",
    "slider 3 0,520 640x20 0..360",
    "picture",
};

Log Concat(Log a, const Log& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The picture the program would show after starting from `angles`.
Picture PictureAt(AngleState angles) {
    const AngleState saved = Angles;
    Angles = angles;
    RotateStep();
    Picture p;
    DrawFrame(p);
    Angles = saved;
    return p;
}

bool SamePicture(const Picture& a, const Picture& b) {
    return std::equal(a.Data(), a.Data() + 640 * 480, b.Data());
}

TEST(ShellTest, StartsUpInOrderAndShowsTheFirstPicture) {
    FakeToolkit t;
    t.events = {kClose};
    EXPECT_EQ(RunProgram(t), 0);
    EXPECT_EQ(t.log, Concat(kStartUp, {"poll", "sleep 50", "picture", "shutdown"}));
    ASSERT_EQ(t.pictures.size(), 2u);
    EXPECT_EQ(t.pictures[0].ax, 2);  // drawn at (0, 0, 0), then advanced
    EXPECT_EQ(t.pictures[0].ay, 1);
    EXPECT_EQ(t.pictures[0].az, 3);
}

TEST(ShellTest, EscapeEndsTheLoopBeforeTheSleep) {
    FakeToolkit t;
    t.escapeAtPoll = 3;
    EXPECT_EQ(RunProgram(t), 0);
    EXPECT_EQ(t.log, Concat(kStartUp, {"poll", "sleep 50", "picture", "poll", "sleep 50", "picture",
                                       "poll", "shutdown"}));
}

TEST(ShellTest, TheCloseEventStillDrawsOneMorePicture) {
    FakeToolkit t;
    t.events = {{}, {}, kClose, {}};
    EXPECT_EQ(RunProgram(t), 0);
    EXPECT_EQ(t.pictures.size(), 4u);
    EXPECT_EQ(t.log.back(), "shutdown");
    EXPECT_EQ(t.log[t.log.size() - 2], "picture");
    EXPECT_EQ(t.events.size(), 1u);  // nothing is polled after the close event
}

TEST(ShellTest, ASliderEventReadsAllThreeSetsTheTitleAndStepsAgain) {
    FakeToolkit t;
    t.events = {kSlider2, kClose};
    t.sliders[2] = 90;
    EXPECT_EQ(RunProgram(t), 0);
    EXPECT_EQ(t.log, Concat(kStartUp, {"poll", "sleep 50", "picture", "title ax:0,ay:90,az:0",
                                       "picture", "poll", "sleep 50", "picture", "shutdown"}));
    // The picture after the title shows (0, 90, 0) exactly; the angles are then (2, 91, 3).
    ASSERT_EQ(t.pictures.size(), 4u);
    EXPECT_EQ(t.pictures[2].ax, 2);
    EXPECT_EQ(t.pictures[2].ay, 91);
    EXPECT_EQ(t.pictures[2].az, 3);
}

TEST(ShellTest, ThePictureAfterASliderEventShowsExactlyTheSliderAngles) {
    FakeToolkit t;
    t.events = {{Event::Kind::Control, 1}};
    t.escapeAtPoll = 2;
    t.sliders[1] = 33, t.sliders[2] = 66, t.sliders[3] = 99;
    EXPECT_EQ(RunProgram(t), 0);
    EXPECT_TRUE(SamePicture(t.picture, PictureAt({33, 66, 99})));
}

struct TitleCase {
    int32_t ax, ay, az;
    const char* title;
};

TEST(ShellTest, TitleText) {
    const TitleCase cases[] = {
        {0, 90, 360, "ax:0,ay:90,az:360"},
        {0, 0, 0, "ax:0,ay:0,az:0"},
        {360, 360, 360, "ax:360,ay:360,az:360"},
        {-5, 7, 123, "ax:-5,ay:7,az:123"},
    };
    for (const auto& c : cases) EXPECT_EQ(TitleText({c.ax, c.ay, c.az}), c.title);
}

TEST(ShellTest, ASliderAtItsEndStopShows360ThenWraps) {
    FakeToolkit t;
    t.events = {{Event::Kind::Control, 3}, kClose};
    t.sliders[3] = 360;
    RunProgram(t);
    EXPECT_NE(std::find(t.log.begin(), t.log.end(), "title ax:0,ay:0,az:360"), t.log.end());
    EXPECT_EQ(t.pictures[2].az, 3);
}

TEST(ShellTest, CanvasAndUnknownEventsAddNothing) {
    FakeToolkit quiet, busy;
    quiet.events = {{}, {}, {}, kClose};
    busy.events = {kCanvas, {Event::Kind::Control, 4}, kCanvas, kClose};
    RunProgram(quiet);
    RunProgram(busy);
    EXPECT_EQ(quiet.log, busy.log);
    EXPECT_EQ(quiet.pictures.size(), busy.pictures.size());
}

struct FailureCase {
    const char* name;
    void (*arrange)(FakeToolkit&);
    size_t logLength;  // calls made, the failing one included, before shutdown
};

TEST(ShellTest, AFailedStartUpShowsNothingAndExitsOne) {
    const FailureCase cases[] = {
        {"initialise", [](FakeToolkit& t) { t.initialiseFails = true; }, 1},
        {"accelerated", [](FakeToolkit& t) { t.acceleratedFails = true; }, 3},
        {"window", [](FakeToolkit& t) { t.windowFails = true; }, 4},
        {"canvas", [](FakeToolkit& t) { t.canvasFails = true; }, 5},
        {"slider", [](FakeToolkit& t) { t.sliderFails = 2; }, 7},
    };
    for (const auto& c : cases) {
        FakeToolkit t;
        c.arrange(t);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(RunProgram(t), 1) << c.name;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "polyhedra: the fake failed\n")
            << c.name;
        EXPECT_TRUE(t.pictures.empty()) << c.name;
        EXPECT_EQ(t.polls, 0) << c.name;
        EXPECT_EQ(t.log.size(), c.logLength) << c.name;
    }
}

}  // namespace
