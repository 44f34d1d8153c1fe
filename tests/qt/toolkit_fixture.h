#pragma once
// The Qt toolkit started as the program starts it, with its canvas and three sliders, on Qt's
// offscreen platform whatever the session around the tests is.

#include <gtest/gtest.h>

#include <ostream>

#include "app/qt/qt_toolkit.h"
#include "app/shell.h"
#include "testing/session_environment.h"

inline void PrintTo(const Event& ev, std::ostream* os) {
    switch (ev.kind) {
        case Event::Kind::None:
            *os << "no event";
            break;
        case Event::Kind::Control:
            *os << "control " << ev.control;
            break;
        case Event::Kind::Close:
            *os << "close";
            break;
    }
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    explicit PaintCounter(QWidget* w) : widget(w) { widget->installEventFilter(this); }
    ~PaintCounter() override { widget->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        return false;
    }
    QWidget* widget;
    int paints = 0;
};

inline const Event NoEvent{};
inline const Event CloseEvent{Event::Kind::Close, 0};
inline Event ControlEvent(int32_t n) {
    return {Event::Kind::Control, n};
}

class QtToolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(toolkit.Initialise()) << toolkit.Failure();
        canvas = OpenProgramWindow(toolkit);
        ASSERT_NE(canvas, nullptr) << toolkit.Failure();
        window = toolkit.Window();
        // Making the window and the controls raises nothing.
        EXPECT_EQ(Drain(), std::vector<Event>{});
    }
    void TearDown() override { toolkit.ShutDown(); }

    // Polls until the queue is empty; the events that came out.
    std::vector<Event> Drain() {
        std::vector<Event> out;
        for (Event ev = toolkit.PollEvent(); ev.kind != Event::Kind::None; ev = toolkit.PollEvent())
            out.push_back(ev);
        return out;
    }

    Slider* slider(int32_t n) const { return toolkit.SliderWidget(n); }

    // Before the toolkit, so that it is put back only after the toolkit has shut down.
    SessionEnvironment environment{{"QT_QPA_PLATFORM", "offscreen"}};
    QtToolkit toolkit;
    DrawSurface* canvas = nullptr;
    QWidget* window = nullptr;
};
