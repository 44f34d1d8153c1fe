// The present path: what the program's real canvas adds to a picture. The canvas comes from
// MakeToolkit(), as the program makes it, on Qt's offscreen platform unless QT_QPA_PLATFORM
// says otherwise (QT_QPA_PLATFORM=xcb under a virtual X server measures the X11 path: DISPLAY
// is kept for it). Nothing else of the caller's session reaches the toolkit.
// allocs/picture counts every heap allocation, the toolkit's included.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>

#include "app/shell.h"
#include "app/toolkit.h"
#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "testing/counting_new.h"
#include "testing/session_environment.h"

namespace {

Toolkit* gToolkit = nullptr;
DrawSurface* gCanvas = nullptr;

// The program's start-up, up to the first picture.
bool OpenCanvas(Toolkit& toolkit) {
    if (!toolkit.Initialise()) return false;
    gCanvas = OpenProgramWindow(toolkit);
    if (gCanvas == nullptr) return false;
    Solid solid;
    RotateStep(solid);
    DrawFrame(solid, *gCanvas);
    for (int i = 0; i < 10; ++i) toolkit.PollEvent();  // let the window settle
    return true;
}

void CountAllocations(benchmark::State& state, long before) {
    state.counters["allocs/picture"] = benchmark::Counter(
        static_cast<double>(gAllocations.load() - before), benchmark::Counter::kAvgIterations);
}

// Drawing and showing one picture: DrawFrame on the canvas, EndDrawing included.
void BM_DrawFrameOnCanvas(benchmark::State& state) {
    Solid solid;
    const long before = gAllocations.load();
    for (auto _ : state) {
        RotateStep(solid);
        DrawFrame(solid, *gCanvas);
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_DrawFrameOnCanvas);

// Showing alone: the picture already drawn, handed to the screen.
void BM_EndDrawing(benchmark::State& state) {
    const long before = gAllocations.load();
    for (auto _ : state) gCanvas->EndDrawing();
    CountAllocations(state, before);
}
BENCHMARK(BM_EndDrawing);

// A poll with nothing to do, as in every iteration of the loop.
void BM_IdlePoll(benchmark::State& state) {
    const long before = gAllocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(gToolkit->PollEvent());
    CountAllocations(state, before);
}
BENCHMARK(BM_IdlePoll);

// One iteration of the main loop without its sleep: poll, Escape, step, picture.
void BM_LoopIteration(benchmark::State& state) {
    Solid solid;
    const long before = gAllocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(gToolkit->PollEvent());
        benchmark::DoNotOptimize(gToolkit->EscapeHeld());
        RotateStep(solid);
        DrawFrame(solid, *gCanvas);
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_LoopIteration);

// The same at the program's cadence, timing all but the 50 ms sleep: with the display idle
// between pictures, as in the program, this wall time is what the cadence adds to the sleep
// (the picture period is 50 ms + this; 1.3 ms keeps it within 20 +- 0.5 pictures a second).
void BM_LoopIterationAtCadence(benchmark::State& state) {
    Solid solid;
    const long before = gAllocations.load();
    for (auto _ : state) {
        state.PauseTiming();
        gToolkit->Sleep(SleepMilliseconds);
        state.ResumeTiming();
        benchmark::DoNotOptimize(gToolkit->PollEvent());
        benchmark::DoNotOptimize(gToolkit->EscapeHeld());
        RotateStep(solid);
        DrawFrame(solid, *gCanvas);
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_LoopIterationAtCadence)->Iterations(60)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The CPU time of the whole process (every thread, Qt's included) that one sleep of the
// loop costs, the display idle: what serving Qt's events while waiting adds to a plain sleep.
void BM_SleepCpu(benchmark::State& state) {
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    for (auto _ : state) {
        const double start = cpu();
        gToolkit->Sleep(SleepMilliseconds);
        state.SetIterationTime(cpu() - start);
    }
}
BENCHMARK(BM_SleepCpu)->Iterations(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

int Run(int argc, char** argv) {
    const std::string platform = SessionEnvironment::Get("QT_QPA_PLATFORM");
    const std::string display = SessionEnvironment::Get("DISPLAY");
    const bool x11 = platform.rfind("xcb", 0) == 0;
    const SessionEnvironment session{
        {"QT_QPA_PLATFORM", platform.empty() ? "offscreen" : platform.c_str()},
        {"DISPLAY", x11 && !display.empty() ? display.c_str() : nullptr}};
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    const auto toolkit = MakeToolkit();
    gToolkit = toolkit.get();
    if (!OpenCanvas(*toolkit)) {
        std::fprintf(stderr, "polyhedra-present-bench: %s\n", toolkit->Failure().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    toolkit->ShutDown();
    return 0;
}

}  // namespace

// A session that cannot be set up (x_session.py gives no answer) is one line, not an abort.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "polyhedra-present-bench: %s\n", e.what());
        return 1;
    }
}
