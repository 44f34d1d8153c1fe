/*
 * Starts the toolkit, runs the animation and shuts the toolkit down, passing one Solid and one
 * canvas through by reference. Start-up opens the window, canvas and sliders in the order Toolkit
 * demands, and one picture is drawn before the loop begins. From then on the solid's angles are
 * the shared state: each step turns and draws them, and a slider event overwrites them.
 */
#include "app/shell.h"

#include <cstdio>

#include "app/layout.h"
#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"

namespace {

void Step(Solid& solid, DrawSurface& canvas) {
    RotateStep(solid);
    DrawFrame(solid, canvas);
}

// Control 0 is the canvas, whose mouse events must not count as slider moves.
bool IsSlider(const Event& ev) {
    return ev.kind == Event::Kind::Control && ev.control >= 1 && ev.control <= SliderCount;
}

void ReadSliders(Toolkit& toolkit, Solid& solid) {
    solid.Angles = {toolkit.SliderPosition(1), toolkit.SliderPosition(2),
                    toolkit.SliderPosition(3)};
}

}  // namespace

DrawSurface* OpenProgramWindow(Toolkit& toolkit) {
    if (!toolkit.InitialiseAccelerated()) return nullptr;
    if (!toolkit.OpenWindow(WindowWidth, WindowHeight, Caption)) return nullptr;
    DrawSurface* canvas = toolkit.CreateCanvas(CanvasRect);
    if (canvas == nullptr) return nullptr;
    for (int32_t n = 1; n <= SliderCount; ++n) {
        if (!toolkit.CreateSlider(n, SliderRect(n), SliderMinimum, SliderMaximum)) return nullptr;
    }
    return canvas;
}

std::string TitleText(const AngleState& a) {
    return "ax:" + std::to_string(a.ax) + ",ay:" + std::to_string(a.ay) +
           ",az:" + std::to_string(a.az);
}

namespace {

void RunLoop(Toolkit& toolkit, DrawSurface& canvas, Solid& solid) {
    for (;;) {
        // The event is taken before Escape is tested, so one polled while Escape is held is
        // dropped, with no further picture drawn.
        const Event ev = toolkit.PollEvent();
        if (toolkit.EscapeHeld()) return;
        toolkit.Sleep(SleepMilliseconds);
        Step(solid, canvas);
        // The step above still used the old angles, so a slider event draws a second picture in
        // the same iteration, turned one step on from the positions read.
        if (IsSlider(ev)) {
            ReadSliders(toolkit, solid);
            toolkit.SetWindowTitle(TitleText(solid.Angles));
            Step(solid, canvas);
        }
        if (ev.kind == Event::Kind::Close) return;
    }
}

}  // namespace

void RunMainLoop(Toolkit& toolkit, DrawSurface& canvas, Solid& solid) {
    // Between the loop's steps the solid stands as it was drawn last.
    toolkit.SetRepaint([&solid, &canvas] { DrawFrame(solid, canvas); });
    RunLoop(toolkit, canvas, solid);
    // The callback holds references to the solid and the canvas, so it must not outlast this call.
    toolkit.SetRepaint({});
}

int RunProgram(Toolkit& toolkit) {
    Solid solid;
    return RunProgram(toolkit, solid);
}

int RunProgram(Toolkit& toolkit, Solid& solid) {
    if (!toolkit.Initialise()) {
        std::fprintf(stderr, "polyhedra: %s\n", toolkit.Failure().c_str());
        return 1;
    }
    DrawSurface* canvas = OpenProgramWindow(toolkit);
    if (canvas == nullptr) {
        std::fprintf(stderr, "polyhedra: %s\n", toolkit.Failure().c_str());
        toolkit.ShutDown();
        return 1;
    }
    Step(solid, *canvas);
    RunMainLoop(toolkit, *canvas, solid);
    toolkit.ShutDown();
    return 0;
}
