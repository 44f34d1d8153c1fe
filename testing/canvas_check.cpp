// canvas_check SHOT AX,AY,AZ COUNT [SCALE]
//
// Tells which of COUNT successive pictures the program draws from the angles AX,AY,AZ (the
// picture of those angles, then one more step each) a screenshot of the canvas holds, pixel
// for pixel. SHOT is 640 x 480 pixels of 8-bit R, G, B, row by row from the top left, as
// ImageMagick writes them: convert SCREENSHOT -crop 640x480+0+0 +repage -depth 8 rgb:SHOT.
// With SCALE (1 to 8), SHOT is SCALE times as wide and as high, and each picture pixel must be
// an exact block of SCALE x SCALE pixels of one colour.
// Prints "picture K" (K = 0 for the angles themselves) and exits 0; prints the nearest picture
// and exits 1 when none is equal or a block is not of one colour; one line on stderr and exit
// status 2 on bad input.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "testing/canvas_match.h"

namespace {

// Enough for every test's wait: a picture each 50 ms for five minutes.
constexpr long kMostPictures = 6000;

int BadInput(const char* message) {
    std::fprintf(stderr, "canvas_check: %s\n", message);
    return 2;
}

template <typename Number>
bool Parse(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool ParseAngles(std::string_view text, AngleState& angles) {
    int32_t* parts[] = {&angles.ax, &angles.ay, &angles.az};
    for (int i = 0; i < 3; ++i) {
        const size_t comma = i < 2 ? text.find(',') : text.size();
        if (comma == std::string_view::npos || !Parse(text.substr(0, comma), *parts[i]) ||
            *parts[i] < 0 || *parts[i] > 360)
            return false;
        text.remove_prefix(i < 2 ? comma + 1 : comma);
    }
    return true;
}

// The 640 x 480 RGB bytes a screenshot at `scale` shows; empty, after a line saying where, when
// a block holds two colours. Callers pass kCanvasPixels * scale * scale * 3 bytes.
std::vector<unsigned char> Unscaled(const std::vector<unsigned char>& rgb, size_t scale) {
    const size_t width = size_t{Picture::kWidth} * scale;
    std::vector<unsigned char> picture(kCanvasPixels * 3);
    for (size_t y = 0; y < size_t{Picture::kHeight} * scale; ++y) {
        for (size_t x = 0; x < width; ++x) {
            const unsigned char* p = &rgb[(y * width + x) * 3];
            unsigned char* block = &picture[(y / scale * Picture::kWidth + x / scale) * 3];
            if (x % scale == 0 && y % scale == 0) {
                std::memcpy(block, p, 3);
            } else if (std::memcmp(block, p, 3) != 0) {
                std::printf("the block at %zu,%zu is not of one colour\n", x / scale, y / scale);
                return {};
            }
        }
    }
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) return BadInput("usage: canvas_check SHOT AX,AY,AZ COUNT [SCALE]");
    size_t scale = 1;
    if (argc == 5 && (!Parse(std::string_view(argv[4]), scale) || scale < 1 || scale > 8))
        return BadInput("the scale is not a whole number from 1 to 8");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return BadInput("cannot read the screenshot");
    std::vector<unsigned char> rgb{std::istreambuf_iterator<char>(in), {}};
    if (rgb.size() != kCanvasPixels * scale * scale * 3)
        return BadInput("the screenshot is not 640 x 480 RGB pixels times the scale");
    if (scale > 1 && (rgb = Unscaled(rgb, scale)).empty()) return 1;
    const std::vector<Pixel> shot = ShotFromRgb(rgb);
    AngleState start{};
    long count = 0;
    if (!ParseAngles(argv[2], start)) return BadInput("the angles are not AX,AY,AZ in 0..360");
    if (!Parse(std::string_view(argv[3]), count) || count < 1 || count > kMostPictures)
        return BadInput("the count is not a whole number from 1 to 6000");
    const CanvasMatch match = MatchCanvas(shot, start, count);
    if (match.differing == 0) {
        std::printf("picture %ld\n", match.picture);
        return 0;
    }
    std::printf("no picture equal: the nearest, picture %ld, differs in %zu pixels\n",
                match.picture, match.differing);
    return 1;
}
