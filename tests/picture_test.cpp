/*
 * Checks a picture's lines, box fills and changed box pixel by pixel. Most drawing tests run an
 * operation on a Picture, build the expected pixels by a second route in a Reference, and compare
 * the two over the whole area. Hand-picked cases cover the edges and the ends of the 32-bit range,
 * while generators with fixed seeds add bulk and give the same cases on the next run. Pixels lie
 * row by row, W to a row, so tests can compare or copy Data() directly. The changed box grows
 * until TakeChanges hands it out and clears it.
 */
#include "render/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testing/picture_steps.h"
#include "testing/reference_raster.h"

namespace {

constexpr int32_t W = Picture::UnscaledWidth, H = Picture::UnscaledHeight;
constexpr int32_t Min = std::numeric_limits<int32_t>::min();
constexpr int32_t Max = std::numeric_limits<int32_t>::max();
constexpr Colour Green = 0x00FF00;

// Counts every differing pixel but names only the first three, so a wholly wrong picture does not
// print a failure for each pixel. The increment follows the &&, so matching pixels leave the count
// alone.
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
    EXPECT_EQ(ToPixel(Red), 0xFFFF0000u);
    EXPECT_EQ(ToPixel(0x00FF0000), 0xFF0000FFu);  // blue
    // The low byte is red: 0x123456 holds red 0x56, green 0x34 and blue 0x12, which are stored as
    // FF 56 34 12.
    EXPECT_EQ(ToPixel(0x123456), 0xFF563412u);
    EXPECT_EQ(ToPixel(0xAB000000), 0xFF000000u);  // the unused top byte is dropped
}

using Segment = std::array<int32_t, 4>;

// Random segments, many reaching far outside the picture, all short enough to walk.
std::vector<Segment> ClippedSegments() {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int32_t> nearby(-3000, 3000), span(0, 2);
    std::vector<Segment> lines(1500);
    // About one coordinate in three is folded by % 700, which keeps the sign: -3000 becomes -200.
    // The choice is made per coordinate, so one segment can mix near and distant values. No walk
    // needs more than 6000 steps along either axis.
    for (Segment& c : lines)
        for (int32_t& v : c) v = span(rng) == 0 ? nearby(rng) % 700 : nearby(rng);
    return lines;
}

// Random segments with end points anywhere in 32 bits, a quarter of them.
std::vector<Segment> FarSegments() {
    std::mt19937 rng(777);
    std::uniform_int_distribution<int32_t> any(Min, Max), near(-2000, 2000), pick(0, 3);
    std::vector<Segment> lines(400);
    // The one-in-four choice is made for each coordinate, not for each segment. All four stay near
    // with a chance of (3/4)^4, about 0.32, so roughly two segments in three have at least one
    // coordinate from the full range.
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
         {{Min, Min, Max, Max},
          {Max, Max, Min, Min},
          {Min, Max, Max, Min},
          {Min, 240, Max, 240},
          {320, Min, 320, Max},
          {Min, Min, 100, 100},
          {Min, 0, Max, 1},
          {0, Min, 1, Max},
          {Max, Max, Max, Max},
          {-1000000000, 5, 1000000000, 470},
          {Min, 100, 639, 101},
          {Min, Min, Min, Max},
          {-2147483000, -7, 2147483000, 1000},
          {Max, 0, 0, 479},
          {Min + 1, -1, 700, 481}},
         false},
        {"far", FarSegments(), false},
    };
    // Picture and reference are made anew for each line, so a wrong pixel is reported against the
    // line that caused it and cannot be hidden by a later one.
    for (const auto& set : sets) {
        for (const auto& [x1, y1, x2, y2] : set.lines) {
            const std::string what = std::string(set.name) + ": " + Describe(x1, y1, x2, y2);
            Picture picture;
            Reference definition;
            picture.Line(x1, y1, x2, y2, Green);
            ReferenceByDefinition(definition, x1, y1, x2, y2, Green);
            ExpectSame(picture, definition, what);
            for (const auto& [x, y] : {std::pair{x1, y1}, std::pair{x2, y2}}) {
                // At is asked only about ends that lie inside. An inside end must be set even when
                // the other end is at the limit of 32 bits.
                if (x >= 0 && x < W && y >= 0 && y < H) {
                    EXPECT_EQ(picture.At(x, y), ToPixel(Green)) << what << ": an end";
                }
            }
            // This compares the two references with each other, which guards the definition the
            // picture is judged by. It is skipped for long lines: from Min to Max a walk would
            // take 4294967295 steps.
            if (set.walkable) {
                Reference walk;
                ReferenceWalk(walk, x1, y1, x2, y2, Green);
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
        forward.Line(x1, y1, x2, y2, Red);
        backward.Line(x2, y2, x1, y1, Red);
        // The comparison covers all W * H pixels, so a tie between two pixels that is broken
        // differently in one direction fails here.
        ASSERT_TRUE(std::equal(forward.Data(), forward.Data() + size_t{W} * H, backward.Data()))
            << Describe(x1, y1, x2, y2);
    }
}

TEST(PictureTest, BoxesFillExactlyTheirIntersectionWithThePicture) {
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int32_t> any(Min, Max), near(-800, 800), pick(0, 3);
    // Among these are zero and negative sizes, which must fill nothing, boxes that start just past
    // an edge, and boxes whose far edge does not fit in 32 bits, such as Max + Max.
    std::vector<std::array<int32_t, 4>> boxes = {
        {0, 0, 640, 480},  {-10, -10, 20, 20}, {630, 470, 100, 100}, {5, 5, 0, 10},
        {5, 5, 10, 0},     {5, 5, -3, 10},     {Max, Max, Max, Max}, {Min, Min, Max, Max},
        {-5, 100, Max, 1}, {100, Min, 1, Max}, {639, 479, 1, 1},     {640, 0, 10, 10},
        {0, 480, 10, 10},  {Min, 0, Min, 5},
    };
    for (int n = 0; n < 300; ++n) {
        std::array<int32_t, 4> b;
        for (int32_t& v : b) v = pick(rng) == 0 ? any(rng) : near(rng);
        boxes.push_back(b);
    }
    for (const auto& [x, y, w, h] : boxes) {
        Picture picture;
        Reference ref;
        picture.FillBox(x, y, w, h, Green);
        for (int64_t py = 0; py < H; ++py) {
            for (int64_t px = 0; px < W; ++px) {
                // The far edges are exclusive and summed in 64 bits, since x + w can overflow an
                // int32_t. The box {-10, -10, 20, 20} thus covers 0 to 9 each way, and a width of
                // zero or less matches no px.
                if (px >= x && px < int64_t{x} + w && py >= y && py < int64_t{y} + h) {
                    ref.Plot(px, py, Green);
                }
            }
        }
        ExpectSame(picture, ref,
                   "box " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) +
                       "x" + std::to_string(h));
    }
}

// One-pixel lines on the picture's last column and row, and one pixel outside each edge: the
// pixel itself or nothing, never one wrapped to a neighbouring row.
TEST(PictureTest, OnePixelLinesAtAndPastTheEdgesSetOnlyTheirPixel) {
    // With a row-by-row index, (640, 0) would land on (0, 1) and (-1, 240) on (639, 239), so an
    // unclipped coordinate would show up as a stray pixel there.
    const int32_t points[][2] = {
        {639, 0},   {639, 240}, {639, 479}, {0, 479},  {320, 479}, {0, 0},     {640, 0},
        {640, 240}, {640, 479}, {640, 480}, {0, 480},  {320, 480}, {639, 480}, {-1, 0},
        {-1, 240},  {-1, 479},  {0, -1},    {639, -1}, {-1, -1},   {Max, 0},   {0, Min},
    };
    for (const auto& [x, y] : points) {
        Picture picture;
        // Empties the changed box of the new picture first, so that what Changed reports below
        // comes from the line alone.
        picture.TakeChanges();
        Reference ref;
        picture.Line(x, y, x, y, Red);
        ref.Plot(x, y, Red);
        const std::string what = Describe(x, y, x, y);
        ExpectSame(picture, ref, what);
        const bool inside = x >= 0 && x < W && y >= 0 && y < H;
        // Right and bottom are exclusive, so (639, 479) gives {639, 479, 640, 480}. The additions
        // are evaluated only for inside points, so Max + 1 is never computed.
        EXPECT_EQ(picture.Changed(), inside ? (PixelBox{x, y, x + 1, y + 1}) : PixelBox{}) << what;
    }
}

// After any sequence the picture equals one that did every fill in full, and a screen that
// received only the changed boxes equals the picture after every present.
TEST(PictureTest, PicturesEqualOnesFilledInFullAndThePresentedBoxesHoldEveryChange) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        auto picture = std::make_unique<Picture>();
        // `full` receives each drawing step as it happens; `screen` receives pixels only from the
        // boxes handed out at a present.
        Reference full, screen;
        int step = 0;
        for (const Step& s : RandomSteps(seed, 1500)) {
            const std::string what =
                "seed " + std::to_string(seed) + " step " + std::to_string(step++);
            switch (s.kind) {
                // Both kinds go through the same FillBox call, so the picture itself has to notice
                // when a box covers everything.
                case Step::WholeFill:
                case Step::Box:
                    picture->FillBox(s.a, s.b, s.c, s.d, s.colour);
                    FillReference(full, s.a, s.b, s.c, s.d, s.colour);
                    break;
                case Step::Line:
                    picture->Line(s.a, s.b, s.c, s.d, s.colour);
                    ReferenceByDefinition(full, s.a, s.b, s.c, s.d, s.colour);
                    break;
                case Step::Present: {
                    const PixelBox box = picture->TakeChanges();
                    for (int64_t y = box.top; y < box.bottom; ++y)
                        std::copy(picture->Data() + y * W + box.left,
                                  picture->Data() + y * W + box.right,
                                  &screen.pixels[y * W + box.left]);
                    // All pixels are compared, not just those in the box, because a change missing
                    // from the box leaves its old value on the screen outside it.
                    ASSERT_TRUE(
                        std::equal(screen.pixels.begin(), screen.pixels.end(), picture->Data()))
                        << what << ": a changed pixel was not presented";
                    break;
                }
            }
            // Checked after each step rather than at the end, so the message names the first step
            // that went wrong before later fills can cover it.
            ASSERT_TRUE(std::equal(full.pixels.begin(), full.pixels.end(), picture->Data()))
                << what;
        }
    }
}

// The whole black fill of a picture of the model sets only the last picture's pixels again,
// and the changed box is the union of the last and the new picture's lines.
TEST(PictureTest, AWholeFillAfterLinesChangesOnlyTheirBox) {
    Picture picture;
    picture.FillBox(0, 0, W, H, Black);
    picture.Line(100, 50, 300, 200, White);
    picture.Line(150, 60, 120, 220, Red);
    picture.TakeChanges();
    picture.FillBox(0, 0, W, H, Black);
    // The lines span x 100 to 300 and y 50 to 220, and the exclusive edges add one. Changed only
    // looks: the box is still there for the next line to widen to 411 and 302.
    EXPECT_EQ(picture.Changed(), (PixelBox{100, 50, 301, 221}));
    picture.Line(400, 300, 410, 301, White);
    EXPECT_EQ(picture.TakeChanges(), (PixelBox{100, 50, 411, 302}));
    EXPECT_EQ(picture.Changed(), PixelBox{}) << "taken: forgotten";
    picture.FillBox(0, 0, W, H, Red);  // another colour: every pixel
    EXPECT_EQ(picture.Changed(), Picture::UnscaledWhole);
}

}  // namespace
