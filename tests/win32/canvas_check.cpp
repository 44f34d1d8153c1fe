// canvas_check SHOT AX,AY,AZ COUNT [SCALE]
//
// Tells which of COUNT successive pictures the program draws from the angles AX,AY,AZ (the
// picture of those angles, then one more step each) a screenshot of the canvas holds, pixel
// for pixel. SHOT is 640 x 480 pixels of 8-bit R, G, B, row by row from the top left, each
// an exact block of SCALE x SCALE pixels (default 1) of the screenshot.
// Prints "picture K" (K = 0 for the angles themselves) and exits 0; prints the nearest picture
// and exits 1 when none is equal, or when the blocks are not all of one colour; exits 2 on bad
// input.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"

namespace {

constexpr size_t kPixels = size_t{Picture::kWidth} * Picture::kHeight;

int BadInput(const char* message) {
    std::fprintf(stderr, "canvas_check: %s\n", message);
    return 2;
}

std::vector<Pixel> ReadShot(const char* path, size_t scale) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() != kPixels * scale * scale * 3) return {};
    std::vector<Pixel> shot(kPixels * scale * scale);
    for (size_t i = 0; i < shot.size(); ++i) {
        shot[i] = 0xFF000000u | Pixel{bytes[3 * i]} << 16 | Pixel{bytes[3 * i + 1]} << 8 |
                  bytes[3 * i + 2];
    }
    return shot;
}

// The picture a screenshot at `scale` shows; empty when a block holds two colours.
std::vector<Pixel> Unscaled(const std::vector<Pixel>& shot, size_t scale) {
    const size_t width = size_t{Picture::kWidth} * scale;
    std::vector<Pixel> picture(kPixels);
    for (size_t y = 0; y < size_t{Picture::kHeight} * scale; ++y) {
        for (size_t x = 0; x < width; ++x) {
            const Pixel p = shot[y * width + x];
            Pixel& block = picture[y / scale * Picture::kWidth + x / scale];
            if (x % scale == 0 && y % scale == 0) {
                block = p;
            } else if (p != block) {
                std::printf("the block at %zu,%zu is not of one colour\n", x / scale, y / scale);
                return {};
            }
        }
    }
    return picture;
}

size_t Differing(const std::vector<Pixel>& shot, const Picture& picture) {
    size_t count = 0;
    for (size_t i = 0; i < kPixels; ++i) count += shot[i] != picture.Data()[i];
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) return BadInput("usage: canvas_check SHOT AX,AY,AZ COUNT [SCALE]");
    long scale = 1;
    if (argc == 5 && (std::sscanf(argv[4], "%ld", &scale) != 1 || scale < 1 || scale > 8)) {
        return BadInput("bad scale");
    }
    const auto s = static_cast<size_t>(scale);
    const std::vector<Pixel> scaled = ReadShot(argv[1], s);
    if (scaled.empty())
        return BadInput("the screenshot is not 640 x 480 RGB pixels times the scale");
    const std::vector<Pixel> shot = Unscaled(scaled, s);
    if (shot.empty()) return 1;
    AngleState start;
    long count = 0;
    if (std::sscanf(argv[2], "%d,%d,%d", &start.ax, &start.ay, &start.az) != 3 ||
        std::sscanf(argv[3], "%ld", &count) != 1 || count < 1) {
        return BadInput("bad angles or count");
    }
    ResetSolidState();
    BuildModel();
    Angles = start;
    Picture picture;
    long nearest = 0;
    size_t fewest = kPixels + 1;
    for (long k = 0; k < count; ++k) {
        RotateStep();
        DrawFrame(picture);
        const size_t differing = Differing(shot, picture);
        if (differing == 0) {
            std::printf("picture %ld\n", k);
            return 0;
        }
        if (differing < fewest) fewest = differing, nearest = k;
    }
    std::printf("no picture equal: the nearest, picture %ld, differs in %zu pixels\n", nearest,
                fewest);
    return 1;
}
