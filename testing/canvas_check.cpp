// canvas_check SHOT AX,AY,AZ COUNT
//
// Tells which of COUNT successive pictures the program draws from the angles AX,AY,AZ (the
// picture of those angles, then one more step each) a screenshot of the canvas holds, pixel
// for pixel. SHOT is 640 x 480 pixels of 8-bit R, G, B, row by row from the top left, as
// ImageMagick writes them: convert SCREENSHOT -crop 640x480+0+0 +repage -depth 8 rgb:SHOT.
// Prints "picture K" (K = 0 for the angles themselves) and exits 0; prints the nearest picture
// and exits 1 when none is equal; one line on stderr and exit status 2 on bad input.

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return BadInput("usage: canvas_check SHOT AX,AY,AZ COUNT");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return BadInput("cannot read the screenshot");
    const std::vector<Pixel> shot =
        ShotFromRgb(std::vector<unsigned char>{std::istreambuf_iterator<char>(in), {}});
    if (shot.empty()) return BadInput("the screenshot is not 640 x 480 RGB pixels");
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
