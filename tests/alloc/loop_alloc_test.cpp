// A picture costs no heap allocation: neither DrawFrame nor an iteration of the main loop
// allocates, whatever the number of pictures.

#include <gtest/gtest.h>

#include "app/shell.h"
#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"
#include "testing/counting_new.h"

namespace {

Picture gPicture;  // 1.2 MB: not on the stack

// Hands out `events` in turn for `iterations` polls, then the close event; allocates nothing.
class QuietToolkit final : public Toolkit {
public:
    QuietToolkit(long iterations, Event event) : left_(iterations), event_(event) {}

private:
    bool BackendInitialise() override { return true; }
    bool BackendInitialiseAccelerated() override { return true; }
    bool BackendOpenWindow(int32_t, int32_t, const std::string&) override { return true; }
    DrawSurface* BackendCreateCanvas(Rect) override { return &gPicture; }
    bool BackendCreateSlider(int32_t, Rect, int32_t, int32_t) override { return true; }
    Event BackendPollEvent() override {
        return left_-- > 0 ? event_ : Event{Event::Kind::Close, 0};
    }
    int32_t BackendSliderPosition(int32_t) override { return 0; }
    void BackendSetWindowTitle(const std::string&) override {}
    bool BackendEscapeHeld() override { return false; }
    void BackendSleep(int32_t) override {}
    void BackendShutDown() override {}

    long left_;
    Event event_;
};

// Guards the two tests below from passing because nothing is counted: a title longer than a
// short string's buffer is made on the heap, in the shell's own library.
TEST(CountingNew, SeesAllocationsInOurLibraries) {
    EXPECT_GT(AllocationsDuring([] {
                  EXPECT_EQ(TitleText({0, 90, 360}), "ax:0,ay:90,az:360");
              }),
              0);
}

class NoAllocation : public ::testing::Test {
protected:
    void SetUp() override {
        RotateStep(solid);
        DrawFrame(solid, gPicture);
    }
    Solid solid;
};

TEST_F(NoAllocation, DrawFrameAndRotateStep) {
    for (const long pictures : {1L, 360L}) {
        EXPECT_EQ(AllocationsDuring([&] {
                      for (long i = 0; i < pictures; ++i) {
                          RotateStep(solid);
                          DrawFrame(solid, gPicture);
                      }
                  }),
                  0)
            << pictures << " pictures";
    }
}

// Idle polls and the canvas's own events are most of what the loop ever sees.
TEST_F(NoAllocation, MainLoopIterations) {
    for (const Event ev : {Event{}, Event{Event::Kind::Control, 0}}) {
        for (const long iterations : {1L, 500L}) {
            QuietToolkit toolkit(iterations, ev);
            ASSERT_TRUE(toolkit.Initialise());
            ASSERT_EQ(OpenProgramWindow(toolkit), &gPicture);  // the loop runs in an open window
            EXPECT_EQ(AllocationsDuring([&] { RunMainLoop(toolkit, gPicture, solid); }), 0)
                << iterations << " iterations, control " << ev.control;
        }
    }
}

}  // namespace
