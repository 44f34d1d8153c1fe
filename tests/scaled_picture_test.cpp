// Pictures at other scales than 1: the scale's sizes and line widths, lines against the
// tests' own rasteriser, and the properties every picture of a whole cycle must have.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"
#include "render/picture_scale.h"
#include "testing/picture_steps.h"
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

}  // namespace
