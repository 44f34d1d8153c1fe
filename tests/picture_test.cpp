#include "render/picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testing/reference_raster.h"

namespace {

constexpr int32_t W = Picture::kWidth, H = Picture::kHeight;
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr Colour kGreen = 0x00FF00;

void ExpectSame(const Picture& picture, const Reference& ref, const std::string& what) {
    int wrong = 0;
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            if (picture.At(x, y) != ref.pixels[y * W + x] && wrong++ < 3) {
                ADD_FAILURE() << what << ": pixel " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << what;
}

std::string Describe(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    return "line " + std::to_string(x1) + "," + std::to_string(y1) + " -> " + std::to_string(x2) +
           "," + std::to_string(y2);
}

TEST(PictureTest, StartsWhite) {
    Picture picture;
    EXPECT_EQ(picture.At(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(picture.At(W - 1, H - 1), 0xFFFFFFFFu);
}

TEST(PictureTest, ColoursArePackedBgrAndStoredAsXrgb) {
    EXPECT_EQ(ToPixel(kRed), 0xFFFF0000u);
    EXPECT_EQ(ToPixel(0x00FF0000), 0xFF0000FFu);  // blue
    EXPECT_EQ(ToPixel(0x123456), 0xFF563412u);
    EXPECT_EQ(ToPixel(0xAB000000), 0xFF000000u);  // the unused top byte is dropped
}

using Segment = std::array<int32_t, 4>;

// Random segments, many reaching far outside the picture, all short enough to walk.
std::vector<Segment> ClippedSegments() {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int32_t> nearby(-3000, 3000), span(0, 2);
    std::vector<Segment> lines(1500);
    for (Segment& c : lines)
        for (int32_t& v : c) v = span(rng) == 0 ? nearby(rng) % 700 : nearby(rng);
    return lines;
}

// Random segments with end points anywhere in 32 bits, a quarter of them.
std::vector<Segment> FarSegments() {
    std::mt19937 rng(777);
    std::uniform_int_distribution<int32_t> any(kMin, kMax), near(-2000, 2000), pick(0, 3);
    std::vector<Segment> lines(400);
    for (Segment& c : lines)
        for (int32_t& v : c) v = pick(rng) == 0 ? any(rng) : near(rng);
    return lines;
}

struct LineSet {
    const char* name;
    std::vector<Segment> lines;
    bool walkable;  // short enough for the whole walk, which must then agree
};

// Every line sets exactly the pixels its definition gives, both ends included where they lie
// inside; lines short enough to walk also match the classic walk step by step.
TEST(PictureTest, LinesSetExactlyTheVisiblePixelsOfTheirWalk) {
    const LineSet sets[] = {
        {"inside the picture",
         {{10, 10, 10, 10},
          {0, 0, 639, 479},
          {639, 0, 0, 479},
          {5, 100, 600, 101},
          {100, 5, 101, 400},
          {20, 20, 30, 25},
          {30, 25, 20, 20},
          {300, 300, 300, 10},
          {7, 7, 600, 7},
          {0, 0, 9, 3},
          {9, 3, 0, 0},
          {0, 3, 9, 0},
          {400, 10, 10, 400}},
         true},
        {"clipped", ClippedSegments(), true},
        {"extreme end points",
         {{kMin, kMin, kMax, kMax},
          {kMax, kMax, kMin, kMin},
          {kMin, kMax, kMax, kMin},
          {kMin, 240, kMax, 240},
          {320, kMin, 320, kMax},
          {kMin, kMin, 100, 100},
          {kMin, 0, kMax, 1},
          {0, kMin, 1, kMax},
          {kMax, kMax, kMax, kMax},
          {-1000000000, 5, 1000000000, 470},
          {kMin, 100, 639, 101},
          {kMin, kMin, kMin, kMax},
          {-2147483000, -7, 2147483000, 1000},
          {kMax, 0, 0, 479},
          {kMin + 1, -1, 700, 481}},
         false},
        {"far", FarSegments(), false},
    };
    for (const auto& set : sets) {
        for (const auto& [x1, y1, x2, y2] : set.lines) {
            const std::string what = std::string(set.name) + ": " + Describe(x1, y1, x2, y2);
            Picture picture;
            Reference definition;
            picture.Line(x1, y1, x2, y2, kGreen);
            ReferenceByDefinition(definition, x1, y1, x2, y2, kGreen);
            ExpectSame(picture, definition, what);
            for (const auto& [x, y] : {std::pair{x1, y1}, std::pair{x2, y2}}) {
                if (x >= 0 && x < W && y >= 0 && y < H) {
                    EXPECT_EQ(picture.At(x, y), ToPixel(kGreen)) << what << ": an end";
                }
            }
            if (set.walkable) {
                Reference walk;
                ReferenceWalk(walk, x1, y1, x2, y2, kGreen);
                EXPECT_EQ(walk.pixels, definition.pixels) << what << ": the walk";
            }
        }
    }
}

TEST(PictureTest, ALineSetsTheSamePixelsEitherWayRound) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int32_t> near(-100, 740);
    for (int n = 0; n < 500; ++n) {
        const int32_t x1 = near(rng), y1 = near(rng), x2 = near(rng), y2 = near(rng);
        Picture forward, backward;
        forward.Line(x1, y1, x2, y2, kRed);
        backward.Line(x2, y2, x1, y1, kRed);
        ASSERT_TRUE(std::equal(forward.Data(), forward.Data() + size_t{W} * H, backward.Data()))
            << Describe(x1, y1, x2, y2);
    }
}

TEST(PictureTest, BoxesFillExactlyTheirIntersectionWithThePicture) {
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int32_t> any(kMin, kMax), near(-800, 800), pick(0, 3);
    std::vector<std::array<int32_t, 4>> boxes = {
        {0, 0, 640, 480},
        {-10, -10, 20, 20},
        {630, 470, 100, 100},
        {5, 5, 0, 10},
        {5, 5, 10, 0},
        {5, 5, -3, 10},
        {kMax, kMax, kMax, kMax},
        {kMin, kMin, kMax, kMax},
        {-5, 100, kMax, 1},
        {100, kMin, 1, kMax},
        {639, 479, 1, 1},
        {640, 0, 10, 10},
        {0, 480, 10, 10},
        {kMin, 0, kMin, 5},
    };
    for (int n = 0; n < 300; ++n) {
        std::array<int32_t, 4> b;
        for (int32_t& v : b) v = pick(rng) == 0 ? any(rng) : near(rng);
        boxes.push_back(b);
    }
    for (const auto& [x, y, w, h] : boxes) {
        Picture picture;
        Reference ref;
        picture.FillBox(x, y, w, h, kGreen);
        for (int64_t py = 0; py < H; ++py) {
            for (int64_t px = 0; px < W; ++px) {
                if (px >= x && px < int64_t{x} + w && py >= y && py < int64_t{y} + h) {
                    ref.Plot(px, py, kGreen);
                }
            }
        }
        ExpectSame(picture, ref,
                   "box " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) +
                       "x" + std::to_string(h));
    }
}

}  // namespace
