// What a picture costs, beside the one thing every picture must do: clear 640 x 480 pixels.

#include <benchmark/benchmark.h>

#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"

namespace {

void BM_ClearPicture(benchmark::State& state) {
    Picture picture;
    for (auto _ : state) {
        picture.FillBox(0, 0, Picture::kWidth, Picture::kHeight, kBlack);
        benchmark::DoNotOptimize(picture.Data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClearPicture);

void BM_RotateStep(benchmark::State& state) {
    Solid solid;
    for (auto _ : state) {
        RotateStep(solid);
        benchmark::DoNotOptimize(solid.RotatedVertices.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RotateStep);

void BM_DrawFrame(benchmark::State& state) {
    Solid solid;
    solid.Angles = {30, 40, 50};  // a typical view: 28 white and 30 red lines
    RotateStep(solid);
    Picture picture;
    for (auto _ : state) {
        DrawFrame(solid, picture);
        benchmark::DoNotOptimize(picture.Data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawFrame);

// The same picture at the scale given in hundredths: whole scales draw blocks, the others
// lines of their own width at the device's resolution.
void BM_DrawFrameAtScale(benchmark::State& state) {
    Solid solid;
    solid.Angles = {30, 40, 50};
    RotateStep(solid);
    Picture picture(*PictureScale::Of(static_cast<double>(state.range(0)) / 100));
    for (auto _ : state) {
        DrawFrame(solid, picture);
        benchmark::DoNotOptimize(picture.Data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawFrameAtScale)->Arg(100)->Arg(150)->Arg(200)->Arg(300);

}  // namespace
