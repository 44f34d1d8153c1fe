/*
 * Runs RunProgram on a scripted FakeToolkit and checks what it recorded: the calls, the angles of
 * each picture, the last picture and, for a failed start, stderr. A test first sets the events,
 * the poll that finds Escape down or the start-up step that fails, then makes the run, then reads
 * the records. Expected logs are StartUp, which ends with the first picture, joined to pieces of
 * the loop. Each case builds a new FakeToolkit, so its records hold one run.
 */
#include "app/shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <iterator>

#include "geometry/rotation.h"
#include "render/frame_renderer.h"
#include "testing/fake_toolkit.h"

namespace {

using Log = std::vector<std::string>;

// The number names the control that raised the event: 1 to 3 are the sliders and 0 is the canvas.
const Event Slider2Event{Event::Kind::Control, 2};
const Event CanvasEvent{Event::Kind::Control, 0};
const Event CloseEvent{Event::Kind::Close, 0};

// The canvas and the three sliders fill the window from top to bottom: 480 + 3 * 20 = 540. The
// last entry is a picture drawn before the first poll.
const Log StartUp = {
    "initialise",
    "accelerated",
    "window 640x540 Icosahedron+Dodecahedron",
    "canvas 0,0 640x480",
    "slider 1 0,480 640x20 0..360",
    "slider 2 0,500 640x20 0..360",
    "slider 3 0,520 640x20 0..360",
    "picture",
};

// The first log is taken by value and grows as a copy, so idle and StartUp stay unchanged for the
// next case.
Log Concat(Log a, const Log& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Log Repeat(const Log& part, int times) {
    Log out;
    for (int i = 0; i < times; ++i) out = Concat(out, part);
    return out;
}

// The picture the program would show after starting from `angles`.
Picture PictureAt(AngleState angles) {
    // The step comes before the drawing, so `angles` are those before the step: 33, 66, 99 is
    // drawn as 35, 67, 102.
    Solid solid;
    solid.Angles = angles;
    RotateStep(solid);
    Picture p;
    DrawFrame(solid, p);
    return p;
}

// Reads a fixed number of pixels from both pictures, so neither may be smaller than the unscaled
// size.
bool SamePicture(const Picture& a, const Picture& b) {
    return std::equal(a.Data(), a.Data() + size_t{Picture::UnscaledWidth} * Picture::UnscaledHeight,
                      b.Data());
}

using Angles3 = std::array<int32_t, 3>;

struct LoopCase {
    const char* name;
    std::deque<Event> events;       // one per poll, then none
    int escapeAtPoll;               // -1: never
    Angles3 sliders;                // the positions of sliders 1 to 3
    Log loop;                       // the calls after the start-up
    // One entry more than the pictures in `loop`, because the start-up draws one too: the Escape
    // case has two there and three here.
    std::vector<Angles3> pictures;  // the angles after each picture's step
};

// The main loop, from scripted events: what it calls in which order, and which angles each
// picture was drawn from.
TEST(ShellTest, TheLoopPollsTestsEscapeSleepsAndDrawsInOrder) {
    const Log idle = {"poll", "sleep 50", "picture"};
    // In the slider case the first two pictures step from zero to 2,1,3 and 4,2,6. The event from
    // the first poll takes effect after that second picture: the angles restart from 0,90,0 and an
    // extra picture shows 2,91,3. The second poll brings the close event, and its pass still draws
    // 4,92,6.
    const LoopCase cases[] = {
        {"close at once",
         {CloseEvent},
         -1,
         {0, 0, 0},
         Concat(idle, {"shutdown"}),
         {{2, 1, 3}, {4, 2, 6}}},
        {"Escape ends the loop before the sleep",
         {},
         3,
         {0, 0, 0},
         Concat(Repeat(idle, 2), {"poll", "shutdown"}),
         {{2, 1, 3}, {4, 2, 6}, {6, 3, 9}}},
        {"the close event still draws one more picture, and nothing is polled after it",
         {{}, {}, CloseEvent, {}},
         -1,
         {0, 0, 0},
         Concat(Repeat(idle, 3), {"shutdown"}),
         {{2, 1, 3}, {4, 2, 6}, {6, 3, 9}, {8, 4, 12}}},
        {"canvas events and unknown controls add nothing",
         {CanvasEvent, {Event::Kind::Control, 4}, CanvasEvent, CloseEvent},
         -1,
         {0, 0, 0},
         Concat(Repeat(idle, 4), {"shutdown"}),
         {{2, 1, 3}, {4, 2, 6}, {6, 3, 9}, {8, 4, 12}, {10, 5, 15}}},
        {"a slider event reads all three, sets the title and steps again",
         {Slider2Event, CloseEvent},
         -1,
         {0, 90, 0},
         Concat(idle,
                {"title ax:0,ay:90,az:0", "picture", "poll", "sleep 50", "picture", "shutdown"}),
         {{2, 1, 3}, {4, 2, 6}, {2, 91, 3}, {4, 92, 6}}},
    };
    for (const auto& c : cases) {
        FakeToolkit t;
        t.events = c.events;
        t.escapeAtPoll = c.escapeAtPoll;
        // Sliders count from 1 and the case's array from 0.
        for (int n = 1; n <= 3; ++n) t.sliders[n] = c.sliders[n - 1];
        EXPECT_EQ(RunProgram(t, t.solid), 0) << c.name;
        EXPECT_EQ(t.log, Concat(StartUp, c.loop)) << c.name;
        std::vector<Angles3> pictures;
        for (const AngleState& a : t.pictures) pictures.push_back({a.ax, a.ay, a.az});
        EXPECT_EQ(pictures, c.pictures) << c.name;
    }
}

struct TitleCase {
    int32_t slider;   // the slider whose event it is
    Angles3 sliders;  // the positions of sliders 1 to 3, as a slider can take them
    const char* title;
    Angles3 after;  // the angles after the step that follows the title
};

// Whichever slider raised the event, the title and the next picture take all three positions
// (where the title comes in the loop's calls is the loop test's slider row).
TEST(ShellTest, ASliderEventSetsTheTitleFromAllThreeSliders) {
    // The title shows a slider's position as it stands, 360 included, while the step wraps: 359 +
    // 3 = 362 becomes 2, and 360 + 1 becomes 1.
    const TitleCase cases[] = {
        {2, {0, 90, 0}, "ax:0,ay:90,az:0", {2, 91, 3}},
        {3, {0, 0, 360}, "ax:0,ay:0,az:360", {2, 1, 3}},
        {1, {360, 360, 360}, "ax:360,ay:360,az:360", {2, 1, 3}},
        {2, {7, 181, 359}, "ax:7,ay:181,az:359", {9, 182, 2}},
        {3, {0, 0, 0}, "ax:0,ay:0,az:0", {2, 1, 3}},
    };
    for (const auto& c : cases) {
        FakeToolkit t;
        t.events = {{Event::Kind::Control, c.slider}, CloseEvent};
        for (int n = 1; n <= 3; ++n) t.sliders[n] = c.sliders[n - 1];
        EXPECT_EQ(RunProgram(t, t.solid), 0) << c.title;
        Log titles;
        // Searching backwards from position 0 can match only at the start, so this keeps the calls
        // that begin with "title ". Comparing the whole list then also proves that the title was
        // set just once.
        std::copy_if(t.log.begin(), t.log.end(), std::back_inserter(titles),
                     [](const std::string& call) { return call.rfind("title ", 0) == 0; });
        EXPECT_EQ(titles, Log{std::string("title ") + c.title});
        // The four are the start-up picture, the first pass, the extra one for the slider and the
        // pass of the close event. Index 2 below is the slider's, and the assertion stops the test
        // before a short list is indexed.
        ASSERT_EQ(t.pictures.size(), 4u) << c.title;
        EXPECT_EQ((Angles3{t.pictures[2].ax, t.pictures[2].ay, t.pictures[2].az}), c.after)
            << c.title;
    }
}

TEST(ShellTest, ThePictureAfterASliderEventShowsExactlyTheSliderAngles) {
    FakeToolkit t;
    t.events = {{Event::Kind::Control, 1}};
    // Escape at the second poll ends the run before another step, so the picture left in the
    // toolkit is the slider's.
    t.escapeAtPoll = 2;
    t.sliders[1] = 33, t.sliders[2] = 66, t.sliders[3] = 99;
    EXPECT_EQ(RunProgram(t, t.solid), 0);
    EXPECT_TRUE(SamePicture(t.picture, PictureAt({33, 66, 99})));
}

struct FailureCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*arrange)(FakeToolkit&);
    size_t logLength;  // calls made, the failing one included, before shutdown
    const char* line;  // on stderr
};

TEST(ShellTest, AFailedStartUpShowsNothingAndExitsOne) {
    // A failed initialise leaves one call in the log. The other cases leave one entry more than
    // the failing call's place in StartUp: slider 2 is the sixth call there, and 7 are expected.
    const FailureCase cases[] = {
        {"initialise", [](FakeToolkit& t) { t.initialiseFails = true; }, 1,
         "polyhedra: cannot open the display\n"},
        {"accelerated", [](FakeToolkit& t) { t.acceleratedFails = true; }, 3,
         "polyhedra: cannot make a window on the display\n"},
        {"window", [](FakeToolkit& t) { t.windowFails = true; }, 4,
         "polyhedra: cannot open the window\n"},
        {"canvas", [](FakeToolkit& t) { t.canvasFails = true; }, 5,
         "polyhedra: cannot create the canvas\n"},
        {"slider", [](FakeToolkit& t) { t.sliderFails = 2; }, 7,
         "polyhedra: cannot create slider 2\n"},
    };
    for (const auto& c : cases) {
        FakeToolkit t;
        c.arrange(t);
        ::testing::internal::CaptureStderr();
        // EXPECT rather than ASSERT, so that a wrong exit code still reaches the line that ends
        // the capture of stderr.
        EXPECT_EQ(RunProgram(t), 1) << c.name;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.name;
        EXPECT_TRUE(t.pictures.empty()) << c.name;
        EXPECT_EQ(t.polls, 0) << c.name;
        EXPECT_EQ(t.log.size(), c.logLength) << c.name;
    }
}

}  // namespace
