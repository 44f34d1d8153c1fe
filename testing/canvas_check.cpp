// canvas_check SHOT AX,AY,AZ COUNT [SCALE [WIDTHxHEIGHT]]
//
// Tells which of COUNT successive pictures the program draws from the angles AX,AY,AZ (the
// picture of those angles, then one more step each) a screenshot of the canvas holds, pixel
// for pixel. SHOT is 640 x 480 pixels of 8-bit R, G, B, row by row from the top left, as
// ImageMagick writes them: convert SCREENSHOT -crop 640x480+0+0 +repage -depth 8 rgb:SHOT.
// With SCALE (a decimal from 0.25 to 8), SHOT is the picture at that scale, its size
// round(640 SCALE) x round(480 SCALE): at a whole scale each pixel of the picture at 1 an exact
// block of SCALE x SCALE pixels, at any other the picture the renderer draws at that scale.
// With WIDTHxHEIGHT too, SHOT is a canvas of that size with the picture in its middle, black
// round it, as the program lays it out.
// Prints "picture K" (K = 0 for the angles themselves) and exits 0; prints the nearest picture
// and exits 1 when none is equal; one line on stderr and exit status 2 on bad input.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "testing/canvas_match.h"

namespace {

// Enough for every test's wait: a picture each 50 ms for five minutes.
constexpr long MostPictures = 6000;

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

// "WIDTHxHEIGHT", each from 1 to 65536.
bool ParseSize(std::string_view text, int32_t& width, int32_t& height) {
    const size_t x = text.find('x');
    return x != std::string_view::npos && Parse(text.substr(0, x), width) &&
           Parse(text.substr(x + 1), height) && width >= 1 && height >= 1 && width <= 65536 &&
           height <= 65536;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 6)
        return BadInput("usage: canvas_check SHOT AX,AY,AZ COUNT [SCALE [WIDTHxHEIGHT]]");
    CanvasShape shape;
    if (argc >= 5) {
        char* end = nullptr;
        const std::optional<PictureScale> scale = PictureScale::Of(std::strtod(argv[4], &end));
        if (end == argv[4] || *end != '\0' || !scale)
            return BadInput("the scale is not a number from 0.25 to 8");
        shape = {*scale, scale->Width(), scale->Height()};
    }
    if (argc == 6 && !ParseSize(argv[5], shape.width, shape.height))
        return BadInput("the canvas's size is not WIDTHxHEIGHT");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return BadInput("cannot read the screenshot");
    const std::vector<unsigned char> rgb{std::istreambuf_iterator<char>(in), {}};
    const std::vector<Pixel> shot = ShotFromRgb(rgb, shape.Pixels());
    if (shot.empty()) return BadInput("the screenshot is not the canvas's size in RGB pixels");
    AngleState start{};
    long count = 0;
    if (!ParseAngles(argv[2], start)) return BadInput("the angles are not AX,AY,AZ in 0..360");
    if (!Parse(std::string_view(argv[3]), count) || count < 1 || count > MostPictures)
        return BadInput("the count is not a whole number from 1 to 6000");
    const CanvasMatch match = MatchCanvas(shot, start, count, shape);
    if (match.differing == 0) {
        std::printf("picture %ld\n", match.picture);
        return 0;
    }
    std::printf("no picture equal: the nearest, picture %ld, differs in %zu pixels\n",
                match.picture, match.differing);
    return 1;
}
