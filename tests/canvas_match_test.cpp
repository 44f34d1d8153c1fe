/*
 * Checks MatchCanvas by drawing a known picture of the rotation sequence, turning it into a
 * screenshot and asking which picture it holds and how many pixels differ. Screenshots at the
 * usual size pass as RGB bytes through ShotFromRgb, while the scaled case builds its pixels
 * directly and passes a CanvasShape. Both sides must start from the same angles, since a picture
 * is known only by its index from them.
 */
#include "testing/canvas_match.h"

#include <gtest/gtest.h>

namespace {

// Picture `k` from `start` (0: the start angles' own), as a screenshot's RGB bytes.
std::vector<unsigned char> RgbOf(AngleState start, long k) {
    Solid solid;
    solid.Angles = start;
    Picture picture;
    // The bound is inclusive because each picture needs its own RotateStep before DrawFrame:
    // picture 0 takes one step, picture 7 takes eight.
    for (long i = 0; i <= k; ++i) {
        RotateStep(solid);
        DrawFrame(solid, picture);
    }
    std::vector<unsigned char> rgb;
    for (size_t i = 0; i < CanvasPixels; ++i) {
        const Pixel p = picture.Data()[i];
        // Red comes from bits 16 to 23, green from 8 to 15 and blue from the low eight; each cast
        // drops the bits above.
        rgb.insert(rgb.end(), {static_cast<unsigned char>(p >> 16),
                               static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)});
    }
    return rgb;
}

struct MatchCase {
    const char* name;
    long shown;  // the picture in the screenshot
    long count;  // how many are compared
    size_t changedPixels;
    CanvasMatch expected;  // picture -1: none is equal
};

TEST(CanvasMatchTest, FindsThePictureAScreenshotHoldsExactlyOrTheNearest) {
    const AngleState start{30, 40, 50};
    // A count of 20 compares pictures 0 to 19, so 19 is the last that can be found; with a count
    // of 10, picture 12 is out of reach.
    const MatchCase cases[] = {
        {"the start angles' own", 0, 5, 0, {0, 0}},    {"a later one", 7, 20, 0, {7, 0}},
        {"the last one compared", 19, 20, 0, {19, 0}}, {"beyond the count", 12, 10, 0, {-1, 0}},
        {"one pixel off", 7, 20, 1, {7, 1}},           {"three pixels off", 3, 20, 3, {3, 3}},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> rgb = RgbOf(start, c.shown);
        // Flips the lowest bit of the red byte in pixels 1000, 1641 and 2282, so each change makes
        // exactly one more pixel differ, by the least possible amount.
        for (size_t i = 0; i < c.changedPixels; ++i) rgb[3 * (1000 + 641 * i)] ^= 0x01;
        const CanvasMatch m = MatchCanvas(ShotFromRgb(rgb), start, c.count);
        // With no equal picture, only a nonzero difference is required; which picture is nearest
        // is left open.
        if (c.expected.picture < 0) {
            EXPECT_GT(m.differing, 0u) << c.name;
        } else {
            EXPECT_EQ(m.picture, c.expected.picture) << c.name;
            EXPECT_EQ(m.differing, c.expected.differing) << c.name;
        }
    }
}

// A canvas larger than its picture: the picture at its scale in the middle, black round it.
TEST(CanvasMatchTest, APictureAtAnotherScaleIsFoundInTheMiddleOfItsCanvas) {
    const AngleState start{30, 40, 50};
    const CanvasShape shape{*PictureScale::Of(1.5), 1000, 800};
    const PixelBox place = PlacePicture(shape.width, shape.height, shape.scale);
    Solid solid;
    solid.Angles = start;
    Picture picture(shape.scale);
    // Four steps end on picture 3, counting from 0.
    for (int i = 0; i < 4; ++i) {
        RotateStep(solid);
        DrawFrame(solid, picture);
    }
    std::vector<Pixel> shot(shape.Pixels(), ToPixel(Black));
    for (int32_t y = place.top; y < place.bottom; ++y)
        for (int32_t x = place.left; x < place.right; ++x)
            shot[size_t(y) * shape.width + x] = picture.At(x - place.left, y - place.top);
    CanvasMatch m = MatchCanvas(shot, start, 10, shape);
    EXPECT_EQ(m.picture, 3);
    EXPECT_EQ(m.differing, 0u);
    shot[5] = ToPixel(White);  // a pixel round the picture not black
    // Pixels outside the picture count as differing too, without changing which picture is found.
    m = MatchCanvas(shot, start, 10, shape);
    EXPECT_EQ(m.picture, 3);
    EXPECT_EQ(m.differing, 1u);
}

TEST(CanvasMatchTest, AScreenshotOfAnotherSizeIsRefused) {
    // Only exactly three bytes per pixel are accepted; nothing, one byte either way and four bytes
    // per pixel each give an empty result.
    for (size_t size : {size_t{0}, CanvasPixels * 3 - 1, CanvasPixels * 3 + 1, CanvasPixels * 4})
        EXPECT_TRUE(ShotFromRgb(std::vector<unsigned char>(size)).empty()) << size;
    EXPECT_EQ(ShotFromRgb(std::vector<unsigned char>(CanvasPixels * 3)).size(), CanvasPixels);
}

}  // namespace
