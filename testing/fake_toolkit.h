#pragma once
// A scripted toolkit: events and slider positions go in, every call the shell makes comes out
// as one line of a log, pictures included.

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "app/layout.h"
#include "app/picture_canvas.h"
#include "app/toolkit.h"
#include "geometry/solid_model.h"
#include "render/picture.h"

class FakeToolkit final : public Toolkit {
public:
    // Script.
    std::deque<Event> events;  // handed out one per poll
    int escapeAtPoll = -1;     // Escape reads as held after this many polls (-1: never)
    std::array<int32_t, SliderCount + 1> sliders{};  // slider n's position at [n]
    // Each fails as a backend could: Initialise with OpenDisplay, InitialiseAccelerated with
    // WindowOnDisplay, the others with their own failure.
    bool initialiseFails = false, acceleratedFails = false, windowFails = false;
    bool canvasFails = false;
    int sliderFails = 0;  // number of the slider whose creation fails (0: none)

    // Observations.
    Solid solid;  // the solid to run the program over: RunProgram(fake, fake.solid)
    std::vector<std::string> log;
    std::vector<AngleState> pictures;  // the angles of `solid` as each picture was finished
    Picture picture;
    int polls = 0;

private:
    bool BackendInitialise() override {
        return Record("initialise", !initialiseFails, ToolkitFailure::OpenDisplay);
    }
    bool BackendInitialiseAccelerated() override {
        return Record("accelerated", !acceleratedFails, ToolkitFailure::WindowOnDisplay);
    }
    bool BackendOpenWindow(int32_t w, int32_t h, const std::string& caption) override {
        return Record("window " + std::to_string(w) + "x" + std::to_string(h) + " " + caption,
                      !windowFails, ToolkitFailure::CannotOpenWindow);
    }
    DrawSurface* BackendCreateCanvas(Rect r) override {
        return Record("canvas " + Describe(r), !canvasFails, ToolkitFailure::CannotCreateCanvas)
                   ? &canvas_
                   : nullptr;
    }
    bool BackendCreateSlider(int32_t n, Rect r, int32_t lo, int32_t hi) override {
        return Record("slider " + std::to_string(n) + " " + Describe(r) + " " + std::to_string(lo) +
                          ".." + std::to_string(hi),
                      sliderFails != n, ToolkitFailure::CannotCreateSlider, std::to_string(n));
    }
    Event BackendPollEvent() override {
        ++polls;
        log.push_back("poll");
        if (events.empty()) return {};
        const Event ev = events.front();
        events.pop_front();
        return ev;
    }
    int32_t BackendSliderPosition(int32_t n) override { return sliders[n]; }
    void BackendSetWindowTitle(const std::string& text) override { log.push_back("title " + text); }
    bool BackendEscapeHeld() override { return escapeAtPoll >= 0 && polls >= escapeAtPoll; }
    void BackendSleep(int32_t ms) override { log.push_back("sleep " + std::to_string(ms)); }
    void BackendShutDown() override { log.push_back("shutdown"); }

    // Every finished picture is logged, changed or not.
    class Presenter final : public CanvasPresenter {
    public:
        explicit Presenter(FakeToolkit& t) : t_(t) {}
        Picture* BeginPicture() override { return &t_.picture; }
        bool Present(const PixelBox&) override {
            t_.log.push_back("picture");
            t_.pictures.push_back(t_.solid.Angles);
            return true;
        }

    private:
        FakeToolkit& t_;
    };

    bool Record(const std::string& what, bool ok,
                ToolkitFailure failure = ToolkitFailure::NoFailure, std::string detail = {}) {
        log.push_back(what + (ok ? "" : " FAILS"));
        return ok || Fail(failure, std::move(detail));
    }
    static std::string Describe(Rect r) {
        return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
               "x" + std::to_string(r.height);
    }

    Presenter presenter_{*this};
    PictureCanvas canvas_{presenter_};
};
