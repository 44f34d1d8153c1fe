// canvas_check SHOT AX,AY,AZ COUNT
//
// Tells which of COUNT successive pictures the program draws from the angles AX,AY,AZ (the
// picture of those angles, then one more step each) a screenshot of the canvas holds, pixel
// for pixel. SHOT is 640 x 480 pixels of 8-bit R, G, B, row by row from the top left.
// Prints "picture K" (K = 0 for the angles themselves) and exits 0; prints the nearest picture
// and exits 1 when none is equal; exits 2 on bad input.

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

std::vector<Pixel> ReadShot(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() != kPixels * 3) return {};
    std::vector<Pixel> shot(kPixels);
    for (size_t i = 0; i < kPixels; ++i) {
        shot[i] = 0xFF000000u | Pixel{bytes[3 * i]} << 16 | Pixel{bytes[3 * i + 1]} << 8 |
                  bytes[3 * i + 2];
    }
    return shot;
}

size_t Differing(const std::vector<Pixel>& shot, const Picture& picture) {
    size_t count = 0;
    for (size_t i = 0; i < kPixels; ++i) count += shot[i] != picture.Data()[i];
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return BadInput("usage: canvas_check SHOT AX,AY,AZ COUNT");
    const std::vector<Pixel> shot = ReadShot(argv[1]);
    if (shot.empty()) return BadInput("the screenshot is not 640 x 480 RGB pixels");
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
