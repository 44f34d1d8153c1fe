#pragma once
// The contract of app/toolkit.h, checked the same way for every backend: one set of cases, run
// through Toolkit alone, with a backend's ToolkitDriver standing in for the user (input as it
// arrives from the windowing system) and for the eyes on the screen. Each backend's test program
// defines its driver and runs the suite over it:
//
//   INSTANTIATE_TEST_SUITE_P(Qt, ToolkitConformance, ::testing::Values(&MakeQtDriver));

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/layout.h"
#include "app/shell.h"
#include "app/toolkit.h"
#include "render/picture.h"

class ToolkitDriver {
public:
    virtual ~ToolkitDriver() = default;

    virtual Toolkit& Backend() = 0;

    // As the user's input arrives: queued for the backend's window work (its polls or its
    // sleeps), not taken by the call itself. Each needs the program's window open.
    // Right arrow pressed and released on slider `number`: one step up.
    virtual void PressRightOnSlider(int32_t number) = 0;
    virtual void MoveMouseOverCanvas() = 0;
    // The window manager's close request; false where the platform has none (the web page).
    virtual bool RequestClose() = 0;
    // Escape pressed (true) or released, on the keyboard as a whole.
    virtual void HoldEscape(bool down) = 0;

    // What the screen shows: whether the canvas's pixels there are `expected`'s now.
    virtual bool CanvasShows(const Picture& expected) = 0;
    virtual std::string Title() = 0;
    virtual bool WindowShown() = 0;
    // False for the tests' fake, whose sleeps only record their length.
    virtual bool SleepsInRealTime() { return true; }
};

using DriverFactory = std::unique_ptr<ToolkitDriver> (*)();

inline void PrintTo(DriverFactory, std::ostream* os) {
    *os << "the backend's driver";
}

// GoogleTest's text for an event, in a failure's message.
inline void PrintTo(const Event& ev, std::ostream* os) {
    if (ev.kind == Event::Kind::None)
        *os << "no event";
    else if (ev.kind == Event::Kind::Close)
        *os << "close";
    else
        *os << "control " << ev.control;
}

namespace conformance {

inline const Event CloseEvent{Event::Kind::Close, 0};
inline Event Control(int32_t n) {
    return {Event::Kind::Control, n};
}

// A picture of a few boxes and lines that differs with `k`, drawn on `surface`.
inline void DrawSample(DrawSurface& surface, int32_t k) {
    if (!surface.BeginDrawing()) return;
    surface.FillBox(0, 0, PictureWidth, PictureHeight, Black);
    surface.FillBox(10 * k, 20, 50, 40 + k, Red);
    for (int32_t i = 0; i < 8; ++i)
        surface.Line(5 * k + 70 * i, 10, 600 - 60 * i, 470 - 3 * k, i % 2 ? White : Red);
    surface.EndDrawing();
}

// Consecutive equal events as one: a backend may raise one event for a move and another for
// the end of the same key press.
inline std::vector<Event> Collapsed(const std::vector<Event>& events) {
    std::vector<Event> out;
    for (const Event& ev : events)
        if (out.empty() || !(out.back() == ev)) out.push_back(ev);
    return out;
}

}  // namespace conformance

class ToolkitConformance : public ::testing::TestWithParam<DriverFactory> {
protected:
    void SetUp() override { driver_ = GetParam()(); }
    void TearDown() override {
        if (driver_) toolkit().ShutDown();
    }

    Toolkit& toolkit() { return driver_->Backend(); }
    ToolkitDriver& driver() { return *driver_; }

    // The program's start-up, up to its first picture.
    void Open() {
        ASSERT_TRUE(toolkit().Initialise()) << toolkit().Failure();
        canvas_ = OpenProgramWindow(toolkit());
        ASSERT_NE(canvas_, nullptr) << toolkit().Failure();
    }

    // The events of the input given, as the main loop takes them: polls, with a short sleep
    // after each that hands out nothing (the web page does its window work there, and input
    // from the X server may still be on its way), until ten in a row have handed out nothing.
    // An event raised by a poll's own work comes out of a later one.
    std::vector<Event> Settle() {
        std::vector<Event> events;
        for (int quiet = 0, polls = 0; quiet < 10 && polls < 1000; ++polls) {
            const Event ev = toolkit().PollEvent();
            if (ev.kind == Event::Kind::None) {
                ++quiet;
                toolkit().Sleep(5);
            } else {
                quiet = 0;
                events.push_back(ev);
            }
        }
        return events;
    }

    // Waits, serving the window, until `done` or about two seconds have passed.
    bool Eventually(const std::function<bool()>& done) {
        for (int i = 0; i < 200; ++i) {
            if (done()) return true;
            toolkit().PollEvent();
            toolkit().Sleep(10);
        }
        return done();
    }

    DrawSurface* canvas_ = nullptr;

private:
    std::unique_ptr<ToolkitDriver> driver_;
};

TEST_P(ToolkitConformance, StartUpStepsOutOfOrderFailAndAskNothingOfTheBackend) {
    Toolkit& t = toolkit();
    EXPECT_FALSE(t.InitialiseAccelerated());
    EXPECT_EQ(t.Failure(), "the toolkit's InitialiseAccelerated was called out of order");
    EXPECT_FALSE(t.OpenWindow(WindowWidth, WindowHeight, Caption));
    EXPECT_EQ(t.CreateCanvas(CanvasRect), nullptr);
    EXPECT_FALSE(t.CreateSlider(1, SliderRect(1), SliderMinimum, SliderMaximum));
    EXPECT_EQ(t.Failure(), "the toolkit's CreateSlider was called out of order");
    EXPECT_EQ(t.PollEvent(), Event{}) << "no event before the window";
    EXPECT_FALSE(t.EscapeHeld());
    EXPECT_FALSE(driver().WindowShown());

    ASSERT_TRUE(t.Initialise()) << t.Failure();
    EXPECT_FALSE(t.Initialise());
    EXPECT_EQ(t.Failure(), "the toolkit's Initialise was called out of order");
    EXPECT_FALSE(t.OpenWindow(WindowWidth, WindowHeight, Caption)) << "before the check";
    ASSERT_TRUE(t.InitialiseAccelerated()) << t.Failure();
    EXPECT_FALSE(t.OpenWindow(0, WindowHeight, Caption));
    EXPECT_EQ(t.Failure(), "cannot open the window");
    EXPECT_FALSE(driver().WindowShown());
    ASSERT_TRUE(t.OpenWindow(WindowWidth, WindowHeight, Caption)) << t.Failure();
    EXPECT_FALSE(t.OpenWindow(WindowWidth, WindowHeight, Caption)) << "a second window";
    EXPECT_TRUE(Eventually([&] { return driver().WindowShown(); }));
}

TEST_P(ToolkitConformance, ControlsOutsideTheirContractAreRefusedAndTheRightOnesStillMade) {
    Toolkit& t = toolkit();
    ASSERT_TRUE(t.Initialise()) << t.Failure();
    ASSERT_TRUE(t.InitialiseAccelerated()) << t.Failure();
    ASSERT_TRUE(t.OpenWindow(WindowWidth, WindowHeight, Caption)) << t.Failure();
    for (const Rect outside :
         {Rect{0, 0, 0, 10}, Rect{-1, 0, 10, 10}, Rect{0, 61, WindowWidth, WindowHeight - 60}}) {
        EXPECT_EQ(t.CreateCanvas(outside), nullptr);
        EXPECT_EQ(t.Failure(), "cannot create the canvas");
    }
    ASSERT_NE(t.CreateCanvas(CanvasRect), nullptr) << t.Failure();
    EXPECT_EQ(t.CreateCanvas(CanvasRect), nullptr) << "a second canvas";

    struct Refused {
        int32_t number;
        Rect where;
        int32_t minimum, maximum;
    };
    const Refused refused[] = {
        {0, SliderRect(1), SliderMinimum, SliderMaximum},
        {SliderCount + 1, SliderRect(1), SliderMinimum, SliderMaximum},
        {1, SliderRect(1), SliderMaximum, SliderMinimum},
        {1, Rect{0, WindowHeight, WindowWidth, UsualSliderHeight}, SliderMinimum, SliderMaximum},
    };
    for (const Refused& r : refused) {
        EXPECT_FALSE(t.CreateSlider(r.number, r.where, r.minimum, r.maximum));
        EXPECT_EQ(t.Failure(), "cannot create slider " + std::to_string(r.number));
    }
    for (int32_t n = 1; n <= SliderCount; ++n)
        ASSERT_TRUE(t.CreateSlider(n, SliderRect(n), SliderMinimum, SliderMaximum)) << n;
    EXPECT_FALSE(t.CreateSlider(2, SliderRect(2), SliderMinimum, SliderMaximum)) << "twice";
    for (const int32_t none : {0, SliderCount + 1}) EXPECT_EQ(t.SliderPosition(none), 0);
}

TEST_P(ToolkitConformance, TheWindowOpensWhiteWithEverySliderAtItsMinimumAndRaisesNothing) {
    Open();
    EXPECT_TRUE(Eventually([&] { return driver().WindowShown(); }));
    EXPECT_EQ(driver().Title(), Caption);
    for (int32_t n = 1; n <= SliderCount; ++n)
        EXPECT_EQ(toolkit().SliderPosition(n), SliderMinimum) << n;
    EXPECT_TRUE(Eventually([&] { return driver().CanvasShows(Picture()); })) << "white";
    EXPECT_EQ(Settle(), std::vector<Event>{}) << "making the window and the controls";
}

TEST_P(ToolkitConformance, EachFinishedPictureIsShownAsItWasDrawn) {
    Open();
    for (const int32_t k : {1, 7, 3}) {
        Picture expected;
        conformance::DrawSample(expected, k);
        conformance::DrawSample(*canvas_, k);
        EXPECT_TRUE(Eventually([&] { return driver().CanvasShows(expected); })) << "picture " << k;
    }
    EXPECT_EQ(Settle(), std::vector<Event>{}) << "pictures raise nothing";
}

TEST_P(ToolkitConformance, AUserMoveOfEachSliderRaisesItsEventsAndMovesItOneStep) {
    Open();
    for (int32_t n = 1; n <= SliderCount; ++n) {
        driver().PressRightOnSlider(n);
        const std::vector<Event> events = Settle();
        EXPECT_EQ(conformance::Collapsed(events), std::vector<Event>{conformance::Control(n)})
            << "slider " << n;
        for (int32_t m = 1; m <= SliderCount; ++m)
            EXPECT_EQ(toolkit().SliderPosition(m), SliderMinimum + (m <= n ? 1 : 0))
                << "slider " << m << " after a move of slider " << n;
    }
}

TEST_P(ToolkitConformance, InputThatHasArrivedComesOutOfThePollsInOrderAndOnce) {
    Open();
    driver().PressRightOnSlider(1);
    driver().MoveMouseOverCanvas();
    driver().PressRightOnSlider(SliderCount);
    const std::vector<Event> events = Settle();
    EXPECT_EQ(conformance::Collapsed(events),
              (std::vector<Event>{conformance::Control(1), conformance::Control(0),
                                  conformance::Control(SliderCount)}));
    EXPECT_EQ(Settle(), std::vector<Event>{}) << "each once";
}

TEST_P(ToolkitConformance, TheMouseOverTheCanvasRaisesEventsForControlZero) {
    Open();
    driver().MoveMouseOverCanvas();
    const std::vector<Event> events = Settle();
    EXPECT_EQ(conformance::Collapsed(events), std::vector<Event>{conformance::Control(0)});
}

TEST_P(ToolkitConformance, ACloseRequestRaisesOneCloseEventAndTheWindowStays) {
    Open();
    // A skip comes only from the driver's fixed answer for its platform, never from what
    // the machine has: in CI it cannot stand for a missing backend.
    if (!driver().RequestClose()) GTEST_SKIP() << "the platform has no close request";
    const std::vector<Event> events = Settle();
    EXPECT_EQ(conformance::Collapsed(events), std::vector<Event>{conformance::CloseEvent});
    EXPECT_TRUE(driver().WindowShown());
}

TEST_P(ToolkitConformance, TheTitleTakesTheTextAsItStands) {
    Open();
    for (const char* text : {"ax:0,ay:90,az:360", "30\xC2\xB0", Caption}) {
        toolkit().SetWindowTitle(text);
        EXPECT_TRUE(Eventually([&] { return driver().Title() == text; }))
            << text << ": " << driver().Title();
    }
}

TEST_P(ToolkitConformance, EscapeHeldFollowsTheKeyboard) {
    Open();
    EXPECT_FALSE(toolkit().EscapeHeld());
    driver().HoldEscape(true);
    EXPECT_TRUE(Eventually([&] { return toolkit().EscapeHeld(); })) << "pressed";
    driver().HoldEscape(false);
    EXPECT_TRUE(Eventually([&] { return !toolkit().EscapeHeld(); })) << "released";
}

TEST_P(ToolkitConformance, ASleepLastsAtLeastItsTime) {
    Open();
    if (!driver().SleepsInRealTime())
        GTEST_SKIP() << "the driver's sleeps only record their length";
    for (const int32_t ms : {-5, 0, 30}) {
        const auto start = std::chrono::steady_clock::now();
        toolkit().Sleep(ms);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms)) << ms;
    }
}

TEST_P(ToolkitConformance, ShutDownTakesTheWindowAwayAnyNumberOfTimesAndTheToolkitStartsAgain) {
    Open();
    toolkit().ShutDown();
    EXPECT_FALSE(driver().WindowShown());  // at once: the toolkit is down, nothing serves it
    toolkit().ShutDown();
    EXPECT_EQ(toolkit().PollEvent(), Event{});
    EXPECT_EQ(toolkit().SliderPosition(1), 0) << "no slider now";
    Open();
    EXPECT_TRUE(Eventually([&] { return driver().WindowShown(); }));
    EXPECT_EQ(toolkit().SliderPosition(1), SliderMinimum);
    conformance::DrawSample(*canvas_, 2);
    Picture expected;
    conformance::DrawSample(expected, 2);
    EXPECT_TRUE(Eventually([&] { return driver().CanvasShows(expected); }));
}
