#include "app/shell.h"

#include <cstdio>

#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"

namespace {

constexpr int32_t kWindowWidth = 640, kWindowHeight = 540;
constexpr int32_t kSliderMinimum = 0, kSliderMaximum = 360;
constexpr Rect kCanvas{0, 0, 640, 480};
constexpr Rect kSliders[3] = {{0, 480, 640, 20}, {0, 500, 640, 20}, {0, 520, 640, 20}};

void Step(DrawSurface& canvas) {
    RotateStep();
    DrawFrame(canvas);
}

bool IsSlider(const Event& ev) {
    return ev.kind == Event::Kind::Control && ev.control >= 1 && ev.control <= 3;
}

void ReadSliders(Toolkit& toolkit) {
    Angles = {toolkit.SliderPosition(1), toolkit.SliderPosition(2), toolkit.SliderPosition(3)};
}

// Opens the window with its canvas and sliders; nullptr (and Failure()) when anything fails.
DrawSurface* OpenWindow(Toolkit& toolkit) {
    if (!toolkit.InitialiseAccelerated()) return nullptr;
    if (!toolkit.OpenWindow(kWindowWidth, kWindowHeight, kCaption)) return nullptr;
    DrawSurface* canvas = toolkit.CreateCanvas(kCanvas);
    if (canvas == nullptr) return nullptr;
    for (int32_t n = 1; n <= 3; ++n) {
        if (!toolkit.CreateSlider(n, kSliders[n - 1], kSliderMinimum, kSliderMaximum))
            return nullptr;
    }
    return canvas;
}

}  // namespace

std::string TitleText(const AngleState& a) {
    return "ax:" + std::to_string(a.ax) + ",ay:" + std::to_string(a.ay) +
           ",az:" + std::to_string(a.az);
}

void RunMainLoop(Toolkit& toolkit, DrawSurface& canvas) {
    for (;;) {
        const Event ev = toolkit.PollEvent();
        if (toolkit.EscapeHeld()) return;
        toolkit.Sleep(kSleepMilliseconds);
        Step(canvas);
        if (IsSlider(ev)) {
            ReadSliders(toolkit);
            toolkit.SetWindowTitle(TitleText(Angles));
            Step(canvas);
        }
        if (ev.kind == Event::Kind::Close) return;
    }
}

int RunProgram(Toolkit& toolkit) {
    if (!toolkit.Initialise()) {
        std::fprintf(stderr, "polyhedra: %s\n", toolkit.Failure().c_str());
        return 1;
    }
    ResetSolidState();
    DrawSurface* canvas = OpenWindow(toolkit);
    if (canvas == nullptr) {
        std::fprintf(stderr, "polyhedra: %s\n", toolkit.Failure().c_str());
        toolkit.ShutDown();
        return 1;
    }
    BuildModel();
    Step(*canvas);
    RunMainLoop(toolkit, *canvas);
    toolkit.ShutDown();
    return 0;
}
