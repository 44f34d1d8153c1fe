// Pictures at other scales than 1: the scale's sizes and line widths, lines against the
// tests' own rasteriser, and the properties every picture of a whole cycle must have.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"
#include "render/picture_pair.h"
#include "render/picture_scale.h"
#include "testing/reference_raster.h"

namespace {

constexpr double Scales[] = {0.5, 1, 1.25, 1.5, 2, 2.5, 3};
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

PictureScale Scale(double factor) {
    return PictureScale::Of(factor).value();
}

std::string Named(double factor) {
    return "scale " + std::to_string(factor);
}

TEST(PictureScaleTest, TakesScalesFromAQuarterToEightAndNothingElse) {
    for (double good : {0.25, 0.5, 1.0, 1.25, 7.99, 8.0})
        EXPECT_TRUE(PictureScale::Of(good)) << good;
    for (double bad : {0.0, -1.0, -0.0, 0.2499, 8.0001, 100.0, 1e300, Nan, Infinity, -Infinity})
        EXPECT_FALSE(PictureScale::Of(bad)) << bad;
    EXPECT_EQ(PictureScale().Factor(), 1.0);
}

TEST(PictureScaleTest, SizesGridsAndLineWidths) {
    struct Case {
        double factor;
        int32_t width, height, gridWidth, gridHeight, block, lineWidth;
    };
    const Case cases[] = {
        {0.25, 160, 120, 160, 120, 1, 1}, {0.5, 320, 240, 320, 240, 1, 1},
        {1, 640, 480, 640, 480, 1, 1},    {1.25, 800, 600, 800, 600, 1, 1},
        {1.49, 954, 715, 954, 715, 1, 1}, {1.5, 960, 720, 960, 720, 1, 2},
        {2, 1280, 960, 640, 480, 2, 2},   {2.5, 1600, 1200, 1600, 1200, 1, 3},
        {3, 1920, 1440, 640, 480, 3, 3},  {1.71875, 1100, 825, 1100, 825, 1, 2},
        {8, 5120, 3840, 640, 480, 8, 8},
    };
    for (const Case& c : cases) {
        const PictureScale s = Scale(c.factor);
        EXPECT_EQ(s.Width(), c.width) << c.factor;
        EXPECT_EQ(s.Height(), c.height) << c.factor;
        EXPECT_EQ(s.GridWidth(), c.gridWidth) << c.factor;
        EXPECT_EQ(s.GridHeight(), c.gridHeight) << c.factor;
        EXPECT_EQ(s.Block(), c.block) << c.factor;
        EXPECT_EQ(s.LineWidth(), c.lineWidth) << c.factor;
        EXPECT_EQ(s.Whole(), c.block > 1 || c.factor == 1) << c.factor;
        EXPECT_EQ(Picture::Bytes(s), size_t(c.width) * c.height * 4) << c.factor;
    }
}

TEST(PictureScaleTest, FittingTakesTheLargestScaleThatFits) {
    struct Case {
        int64_t width, height;
        double limit, factor;
    };
    const Case cases[] = {
        {640, 480, 8, 1},
        {1280, 960, 8, 2},
        {1280, 960, 1.5, 1.5},
        {1100, 940, 8, 1.71875},
        {1100, 940, Nan, 1.71875},
        {640, 400, 8, 400.0 / 480},
        {10, 10, 8, 0.25},
        {0, 0, 8, 0.25},
        {-5, 100, 8, 0.25},
        {1'000'000, 1'000'000, 8, 8},
        {1'000'000, 1'000'000, 1e300, 8},
        {1280, 960, 0.1, 0.25},
    };
    for (const Case& c : cases) {
        const PictureScale s = PictureScale::Fitting(c.width, c.height, c.limit);
        EXPECT_EQ(s.Factor(), c.factor) << c.width << "x" << c.height << " up to " << c.limit;
        if (c.factor > 0.25) {
            EXPECT_LE(s.Width(), c.width);
            EXPECT_LE(s.Height(), c.height);
        }
    }
}

// A line of a picture: its end points on the grid.
struct Segment {
    int32_t x1, y1, x2, y2;
    Colour colour;
};

// The lines DrawFrame draws on a surface at a scale.
class LineRecorder final : public DrawSurface {
public:
    explicit LineRecorder(PictureScale scale) : scale_(scale) {}
    std::vector<Segment> lines;

    bool BeginDrawing() override { return true; }
    PictureScale Scale() const override { return scale_; }
    void FillBox(int32_t, int32_t, int32_t, int32_t, Colour) override {}
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour c) override {
        lines.push_back({x1, y1, x2, y2, c});
    }
    void EndDrawing() override {}

private:
    PictureScale scale_;
};

// Lines of every direction, many reaching past the picture's edges, some far past them.
std::vector<Segment> TestLines(PictureScale scale, int count) {
    std::mt19937 rng(2026);
    const int32_t w = scale.GridWidth(), h = scale.GridHeight();
    std::uniform_int_distribution<int32_t> x(-w / 4, w + w / 4), y(-h / 4, h + h / 4),
        far(-2'000'000'000, 2'000'000'000), pick(0, 9);
    std::vector<Segment> lines = {{5, 5, 5, 5, Red},         {0, 0, w - 1, h - 1, Red},
                                  {w - 1, 0, 0, h - 1, Red}, {3, 10, w - 4, 10, Red},
                                  {10, 3, 10, h - 4, Red},   {-1, -1, 0, h, Red},
                                  {0, 0, 9, 3, Red},         {9, 3, 0, 0, Red}};
    while (int(lines.size()) < count) {
        const bool farOff = pick(rng) == 0;
        lines.push_back(
            {farOff ? far(rng) : x(rng), y(rng), x(rng), farOff ? far(rng) : y(rng), Red});
    }
    return lines;
}

// At scales that are not whole, a line sets exactly the pixels the tests' own rasteriser
// gives it, from the line's equation; at whole ones, the blocks of the line at scale 1.
TEST(ScaledPictureTest, LinesSetThePixelsOfTheirDefinition) {
    for (double factor : {0.5, 1.25, 1.5, 2.0, 2.5, 3.0, 3.5}) {
        const PictureScale scale = Scale(factor);
        for (const Segment& l : TestLines(scale, 24)) {
            Picture picture(scale);
            picture.Line(l.x1, l.y1, l.x2, l.y2, Red);
            const std::string what = Named(factor) + ": line " + std::to_string(l.x1) + "," +
                                     std::to_string(l.y1) + " -> " + std::to_string(l.x2) + "," +
                                     std::to_string(l.y2);
            if (scale.Whole()) {
                Picture one;
                one.Line(l.x1, l.y1, l.x2, l.y2, Red);
                const int32_t k = scale.Block();
                int wrong = 0;
                for (int32_t y = 0; y < scale.Height(); ++y)
                    for (int32_t x = 0; x < scale.Width(); ++x)
                        wrong += picture.At(x, y) != one.At(x / k, y / k);
                EXPECT_EQ(wrong, 0) << what;
                continue;
            }
            Reference ref(scale.Width(), scale.Height());
            ReferenceByDefinition(ref, l.x1, l.y1, l.x2, l.y2, Red, scale.LineWidth());
            EXPECT_TRUE(std::equal(ref.pixels.begin(), ref.pixels.end(), picture.Data())) << what;
        }
    }
}

TEST(ScaledPictureTest, ALineSetsTheSamePixelsEitherWayRound) {
    for (double factor : Scales) {
        const PictureScale scale = Scale(factor);
        for (const Segment& l : TestLines(scale, 40)) {
            Picture forward(scale), backward(scale);
            forward.Line(l.x1, l.y1, l.x2, l.y2, Red);
            backward.Line(l.x2, l.y2, l.x1, l.y1, Red);
            EXPECT_TRUE(std::equal(forward.Data(), forward.Data() + Picture::Bytes(scale) / 4,
                                   backward.Data()))
                << Named(factor) << ": " << l.x1 << "," << l.y1 << " -> " << l.x2 << "," << l.y2;
        }
    }
}

// The distance from (px, py) to the segment (ax, ay) - (bx, by).
double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
    const double t =
        length2 == 0 ? 0 : std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// What one line of a cycle shows on a black picture of its own: crisp, evenly wide, and no
// pixel further than half its width and one pixel from its exact segment, the segment between
// its end points in device pixels. At a whole scale k the pixels are the blocks of the picture
// at scale 1, which reach up to about 0.9 k from it: there each block's centre is measured.
// Returns the first fault, or nothing.
std::string CheckLine(Picture& picture, const Segment& l) {
    const PictureScale scale = picture.Scale();
    const int64_t k = scale.Block(), width = scale.LineWidth();
    picture.FillBox(0, 0, scale.GridWidth(), scale.GridHeight(), Black);
    picture.TakeChanges();
    picture.Line(l.x1, l.y1, l.x2, l.y2, l.colour);
    // The exact segment in device pixels: a grid pixel's centre is its block's.
    auto device = [&](int32_t g) { return double(g) * k + (k - 1) / 2.0; };
    const double ax = device(l.x1), ay = device(l.y1), bx = device(l.x2), by = device(l.y2);
    const bool alongX = std::abs(l.x2 - l.x1) >= std::abs(l.y2 - l.y1);
    const int64_t majLow = std::min(alongX ? l.x1 : l.y1, alongX ? l.x2 : l.y2) * k;
    const int64_t majHigh = (std::max(alongX ? l.x1 : l.y1, alongX ? l.x2 : l.y2) + 1) * k;
    const double reach = width / 2.0 + 1;
    // Nothing is set far from the segment: the changed box holds every pixel set.
    const PixelBox changed = picture.Changed();
    if (changed.left < std::min(ax, bx) - reach - 1 ||
        changed.right > std::max(ax, bx) + reach + 1 ||
        changed.top < std::min(ay, by) - reach - 1 || changed.bottom > std::max(ay, by) + reach + 1)
        return "pixels set far from the line";
    const Pixel ink = ToPixel(l.colour), black = ToPixel(Black);
    const int64_t minSize = alongX ? scale.Height() : scale.Width();
    for (int64_t u = majLow; u < majHigh; ++u) {
        // Across the line at u, as far as any of its pixels may lie: one run of `width`.
        const double t = std::clamp((u - (alongX ? ax : ay)) / ((alongX ? bx - ax : by - ay) +
                                                                (alongX ? ax == bx : ay == by)),
                                    0.0, 1.0);
        const double centre = alongX ? ay + t * (by - ay) : ax + t * (bx - ax);
        int64_t first = -1, last = -1, count = 0;
        const int64_t lo = std::max<int64_t>(int64_t(centre - reach) - 3, 0);
        const int64_t hi = std::min<int64_t>(int64_t(centre + reach) + 3, minSize - 1);
        for (int64_t v = lo; v <= hi; ++v) {
            const int32_t x = int32_t(alongX ? u : v), y = int32_t(alongX ? v : u);
            const Pixel p = picture.At(x, y);
            if (p != ink && p != black) return "a blended pixel";
            if (p != ink) continue;
            if (first < 0) first = v;
            last = v;
            ++count;
            // At a whole scale the block is the picture's pixel: its centre is measured.
            const double px = device(x / int32_t(k)), py = device(y / int32_t(k));
            const double distance = DistanceToSegment(px, py, ax, ay, bx, by);
            if (distance > reach) return "a pixel " + std::to_string(distance) + " from the line";
        }
        if (count != width || last - first + 1 != width)
            return std::to_string(count) + " pixels across at " + std::to_string(u);
    }
    return {};
}

// What each picture of a whole cycle must be at every scale, the cycle walked once a scale:
// - each line on a black picture of its own is crisp, evenly wide and near its segment
//   (CheckLine);
// - the projection lies within a device pixel of the exact scaled point, at a whole scale on
//   the point at scale 1;
// and every twelfth picture (the cost of the scans):
// - equals the tests' own rasteriser's, from the lines' equations: at a scale that is not
//   whole each line LineWidth() pixels wide on the device's grid, at a whole scale k the
//   lines at scale 1 with each pixel a k x k block;
// - is in only the three colours, at a whole scale k the picture at scale 1 drawn directly
//   with each pixel a k x k block, and only what changed lies in the changed box.
// The first five faults of each kind are shown, by scale, picture and kind.
TEST(ScaledPictureTest, EveryPictureOfACycleAtEveryScale) {
    for (double factor : Scales) {
        const PictureScale scale = Scale(factor);
        const int32_t k = scale.Block(), width = scale.GridWidth(), height = scale.GridHeight();
        Solid solid;
        Picture picture(scale), one, scratch(scale);
        std::vector<Pixel> before(Picture::Bytes(scale) / 4);
        std::map<std::string, int> faults;
        auto fault = [&](int step, const std::string& kind, const std::string& what) {
            if (faults[kind]++ < 5)
                ADD_FAILURE() << Named(factor) << ", picture " << step << ", " << kind << ": "
                              << what;
        };
        for (int step = 0; step < 360; ++step) {
            RotateStep(solid);
            LineRecorder recorder(scale);
            DrawFrame(solid, recorder);
            std::copy(picture.Data(), picture.Data() + before.size(), before.begin());
            picture.TakeChanges();
            DrawFrame(solid, picture);
            DrawFrame(solid, one);

            for (const Segment& l : recorder.lines) {
                const std::string line = CheckLine(scratch, l);
                if (!line.empty()) fault(step, "line", line);
            }
            for (int i = 1; i <= 12; ++i) {
                const Vec3& v = solid.RotatedVertices[i];
                const ScreenPoint p = ProjectAt(v, scale), q = Project(v);
                const bool near =
                    scale.Whole() ? p.x == q.x && p.y == q.y
                                  : std::abs(p.x - (v.x * 200.0 * factor + 320 * factor)) < 1.5 &&
                                        std::abs(p.y - (v.y * 200.0 * factor + 240 * factor)) < 1.5;
                if (!near) fault(step, "projection", "vertex " + std::to_string(i));
            }
            if (step % 12 != 0) continue;

            Reference ref(width, height);
            std::fill(ref.pixels.begin(), ref.pixels.end(), ToPixel(Black));
            for (const Segment& l : recorder.lines)
                ReferenceByDefinition(ref, l.x1, l.y1, l.x2, l.y2, l.colour,
                                      scale.Whole() ? 1 : scale.LineWidth());
            const PixelBox box = picture.Changed();
            long differing = 0;
            for (int32_t y = 0; y < scale.Height(); ++y) {
                for (int32_t x = 0; x < scale.Width(); ++x) {
                    const Pixel p = picture.At(x, y);
                    differing += p != ref.pixels[size_t(y / k) * width + x / k];
                    const bool inBox =
                        x >= box.left && x < box.right && y >= box.top && y < box.bottom;
                    const char* kind =
                        p != ToPixel(Black) && p != ToPixel(White) && p != ToPixel(Red) ? "colour"
                        : scale.Whole() && p != one.At(x / k, y / k)                    ? "blocks"
                        : !inBox && p != before[size_t(y) * scale.Width() + x]
                            ? "outside the changed box"
                            : nullptr;
                    if (kind != nullptr)
                        fault(step, kind, "pixel " + std::to_string(x) + "," + std::to_string(y));
                }
            }
            if (differing != 0)
                fault(step, "reference", std::to_string(differing) + " pixels differ from it");
        }
        EXPECT_TRUE(faults.empty()) << Named(factor);
    }
}

// Where a picture keeps its changed tiles, every pixel that differs from the picture last
// presented lies in a run of them, as a present puts them (YX-banded: a row's runs as high and
// apart, rows top to bottom) in the box the canvas hands it, which holds the boxes of pictures
// not shown (every third of the cycle here): from the first picture on, for pictures of a
// cycle, lines of every direction reaching past the picture, fills of another colour and the
// clear of more lines than the picture remembers, at every scale. On a cycle the runs hold
// less than the box.
TEST(ScaledPictureTest, EveryChangedPixelLiesInARunOfChangedTiles) {
    for (double factor : Scales) {
        const PictureScale scale = Scale(factor);
        Picture picture(scale);
        picture.TrackTiles();
        std::vector<Pixel> before(Picture::Bytes(scale) / 4, 0);  // no colour of a picture
        std::vector<uint8_t> covered(before.size());
        PixelBox unshown;
        int faults = 0;
        long runPixels = 0, boxPixels = 0;
        auto fault = [&](const std::string& what) {
            if (faults++ < 5) ADD_FAILURE() << Named(factor) << ", " << what;
        };
        auto check = [&](const std::string& what, bool cycle) {
            std::fill(covered.begin(), covered.end(), uint8_t{0});
            const PixelBox box = unshown.Union(picture.TakeChanges());
            unshown = {};
            PixelBox last{0, -1, 0, 0};
            picture.TakeChangedRuns(box, [&](const PixelBox& run) {
                const bool inBox = run.left >= box.left && run.top >= box.top &&
                                   run.right <= box.right && run.bottom <= box.bottom;
                const bool banded = run.top == last.top
                                        ? run.bottom == last.bottom && run.left > last.right
                                        : run.top >= last.bottom;
                if (run.Empty() || !inBox || !banded) fault(what + ": a run out of place");
                last = run;
                for (int32_t y = run.top; y < run.bottom; ++y)
                    std::fill_n(&covered[size_t(y) * scale.Width() + run.left],
                                run.right - run.left, uint8_t{1});
                if (cycle) runPixels += long(run.right - run.left) * (run.bottom - run.top);
            });
            if (cycle) boxPixels += long(box.right - box.left) * (box.bottom - box.top);
            for (size_t i = 0; i < before.size(); ++i) {
                if (picture.Data()[i] != before[i] && !covered[i])
                    fault(what + ": pixel " + std::to_string(i % scale.Width()) + "," +
                          std::to_string(i / scale.Width()) + " changed outside the runs");
            }
            std::copy(picture.Data(), picture.Data() + before.size(), before.begin());
        };
        check("the first picture", false);
        const int32_t w = scale.GridWidth(), h = scale.GridHeight();
        picture.FillBox(0, 0, w, h, Black);
        check("the first fill", false);
        Solid solid;
        for (int step = 0; step < 360; step += 7) {
            for (int i = 0; i < 7; ++i) RotateStep(solid);
            DrawFrame(solid, picture);
            if (step % 3 == 1)
                unshown = unshown.Union(picture.TakeChanges());
            else
                check("picture " + std::to_string(step), true);
        }
        for (const Segment& l : TestLines(scale, 40)) {
            picture.FillBox(0, 0, w, h, Black);
            picture.Line(l.x1, l.y1, l.x2, l.y2, Red);
            check("a line", false);
        }
        picture.FillBox(0, 0, w, h, White);
        check("a white fill", false);
        for (const Segment& l : TestLines(scale, Picture::Remembered + 2))
            picture.Line(l.x1, l.y1, l.x2, l.y2, Red);
        picture.FillBox(w / 3, h / 3, w / 3, h / 3, Black);
        check("more lines than remembered, and a box", false);
        picture.FillBox(0, 0, w, h, White);
        check("their clear", false);
        EXPECT_EQ(faults, 0) << Named(factor);
        EXPECT_LT(runPixels * 10, boxPixels * 9) << Named(factor);
    }
}

// Each band of a picture's DrawnBands holds every pixel a line set in its rows, and reaches only
// a few pixels past them: lines of every direction, far ones too, at every kind of scale.
TEST(ScaledPictureTest, TheDrawnBandsHoldEveryPixelOfALineAndLittleMore) {
    for (double factor : {0.5, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0, 3.5}) {
        const PictureScale scale = Scale(factor);
        const int32_t k = scale.Block(), rows = Picture::BandRows * k;
        const int32_t reach = scale.Whole() ? 0 : scale.LineWidth() / 2;
        std::vector<PixelBox> bands;
        int faults = 0;
        for (const Segment& l : TestLines(scale, 150)) {
            // Device pixels past the line's own: a few, and where a run reaches to one side
            // only, its reach on the other side, along the line.
            const double dx = std::abs(double(l.x2) - l.x1), dy = std::abs(double(l.y2) - l.y1);
            const double slack = (4 + reach * (1 + dx / std::max(dy, 1.0))) * k;
            Picture picture(scale);
            picture.Line(l.x1, l.y1, l.x2, l.y2, Red);
            picture.DrawnBands(bands);
            ASSERT_EQ(int32_t(bands.size()), (scale.Height() + rows - 1) / rows) << Named(factor);
            for (int32_t band = 0; band < int32_t(bands.size()); ++band) {
                const PixelBox& b = bands[std::size_t(band)];
                // Outside its DrawnBox a picture has its ground colour (the next test looks at
                // whole pictures).
                const PixelBox drawn = picture.DrawnBox();
                int32_t low = scale.Width(), high = -1;
                for (int32_t y = std::max(band * rows, drawn.top);
                     y < std::min((band + 1) * rows, drawn.bottom); ++y)
                    for (int32_t x = drawn.left; x < drawn.right; ++x)
                        if (picture.At(x, y) != picture.Ground()) {
                            low = std::min(low, x);
                            high = std::max(high, x);
                        }
                const bool holds =
                    high < 0 || (b.left <= low && b.right > high && b.top == band * rows &&
                                 b.bottom == std::min((band + 1) * rows, scale.Height()));
                const bool tight = high < 0 ? b.Empty() || b.right - b.left <= 2 * slack
                                            : b.left >= low - slack && b.right <= high + 1 + slack;
                if ((!holds || !tight) && faults++ < 5)
                    ADD_FAILURE() << Named(factor) << ", line " << l.x1 << "," << l.y1 << " -> "
                                  << l.x2 << "," << l.y2 << ", band " << band << ": " << b.left
                                  << ".." << b.right << " for pixels " << low << ".." << high;
            }
        }
        EXPECT_EQ(faults, 0) << Named(factor);
    }
}

// Two pictures of the model taking turns at each scale: a screen given only the damage boxes
// holds every picture, and the boxes cover well under the box round both pictures' lines.
TEST(ScaledPictureTest, APairsDamageShowsEachPictureOfACycleInLessThanItsBox) {
    for (double factor : {1.0, 1.5, 2.0, 2.5}) {
        const PictureScale scale = Scale(factor);
        Picture first(scale), second(scale);
        PicturePair pair(first, second);
        std::vector<Pixel> screen(Picture::Bytes(scale) / 4, ToPixel(White));
        std::vector<PixelBox> damage;
        Solid solid;
        double damaged = 0, boxed = 0;
        const Picture* shown = nullptr;
        for (int step = 0; step < 360; ++step) {
            RotateStep(solid);
            Picture& next = pair.Begin();
            DrawFrame(solid, next);
            pair.Damage(damage);
            for (const PixelBox& b : damage) {
                damaged += double(b.right - b.left) * (b.bottom - b.top);
                for (int32_t y = b.top; y < b.bottom; ++y)
                    std::copy(next.Data() + std::size_t(y) * next.Width() + b.left,
                              next.Data() + std::size_t(y) * next.Width() + b.right,
                              &screen[std::size_t(y) * next.Width() + b.left]);
            }
            if (shown != nullptr) {
                const PixelBox hull = next.DrawnBox().Union(shown->DrawnBox());
                boxed += double(hull.right - hull.left) * (hull.bottom - hull.top);
            }
            if (step % 12 == 0) {
                ASSERT_TRUE(std::equal(screen.begin(), screen.end(), next.Data()))
                    << Named(factor) << ", picture " << step;
            }
            pair.Shown();
            shown = &next;
        }
        EXPECT_LT(damaged, 0.9 * boxed) << Named(factor);
    }
}

}  // namespace
