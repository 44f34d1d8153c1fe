// What a picture costs (BM_DrawFrame), beside a fill of the whole 640 x 480 picture (a memset
// of its 640 x 480 x 4 bytes: what a picture that set every pixel would cost at least) and
// beside the picture's own clear, which sets again only what the last picture drew.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <vector>

#include "app/screen_damage.h"
#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"

namespace {

void BM_WholePictureFill(benchmark::State& state) {
    static std::array<unsigned char,
                      std::size_t{Picture::UnscaledWidth} * Picture::UnscaledHeight * 4>
        bytes;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes.data());
        std::memset(bytes.data(), 0, bytes.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WholePictureFill);

// The black fill DrawFrame starts with, after a typical picture (timed alone).
void BM_ClearPicture(benchmark::State& state) {
    Solid solid;
    solid.Angles = {30, 40, 50};  // a typical view: 28 white and 30 red lines
    RotateStep(solid);
    Picture picture;
    for (auto _ : state) {
        DrawFrame(solid, picture);
        const auto start = std::chrono::steady_clock::now();
        picture.FillBox(0, 0, Picture::UnscaledWidth, Picture::UnscaledHeight, Black);
        benchmark::DoNotOptimize(picture.Data());
        benchmark::ClobberMemory();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_ClearPicture)->UseManualTime();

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
// lines of their own width at the device's resolution. With a second argument of 1 each picture
// also has its damage worked out in bands (ScreenDamage), as the Wayland present has it, with 2
// in tiles (TileDamage), as the X11 present has it at the larger scales.
void BM_DrawFrameAtScale(benchmark::State& state) {
    Solid solid;
    solid.Angles = {30, 40, 50};
    RotateStep(solid);
    Picture picture(*PictureScale::Of(static_cast<double>(state.range(0)) / 100));
    const int64_t damaged = state.range(1);
    ScreenDamage bands;
    TileDamage tiles;
    std::vector<PixelBox> damage;
    for (auto _ : state) {
        DrawFrame(solid, picture);
        benchmark::DoNotOptimize(picture.TakeChanges());
        if (damaged == 1) {
            bands.Damage(picture, damage);
            bands.Shown();
        } else if (damaged == 2) {
            tiles.Damage(picture, damage);
            tiles.Shown();
        }
        benchmark::DoNotOptimize(picture.Data());
        benchmark::DoNotOptimize(damage.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawFrameAtScale)
    ->ArgsProduct({{100, 150, 200, 300}, {0, 1, 2}})
    ->ArgNames({"scale", "damage"});

}  // namespace
