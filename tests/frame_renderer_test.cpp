#include "render/frame_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/picture.h"
#include "testing/bits.h"

namespace {

struct Op {
    char kind;  // 'f' fill, 'l' line
    int32_t a, b, c, d;
    Colour colour;
    bool operator==(const Op&) const = default;
};

// Records every operation; can refuse to begin.
class RecordingSurface final : public DrawSurface {
public:
    bool begins = true;
    int ended = 0;
    std::vector<Op> ops;

    bool BeginDrawing() override { return begins; }
    void FillBox(int32_t x, int32_t y, int32_t w, int32_t h, Colour c) override {
        ops.push_back({'f', x, y, w, h, c});
    }
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour c) override {
        ops.push_back({'l', x1, y1, x2, y2, c});
    }
    void EndDrawing() override { ++ended; }

    int Count(Colour c) const {
        int n = 0;
        for (const Op& op : ops) n += op.kind == 'l' && op.colour == c;
        return n;
    }
};

class FrameRendererTest : public ::testing::Test {
protected:
    Solid solid;
    RecordingSurface surface;
};

TEST_F(FrameRendererTest, TheUnrotatedModelDrawsItsLowerFaces) {
    RotateStep(solid);
    DrawFrame(solid, surface);
    ASSERT_FALSE(surface.ops.empty());
    EXPECT_EQ(surface.ops[0], (Op{'f', 0, 0, 640, 480, Black}));
    EXPECT_EQ(surface.Count(White), 30);
    EXPECT_EQ(surface.Count(Red), 30);
    EXPECT_EQ(surface.ops[1], (Op{'l', 159, 123, 120, 240, White}));  // row 10, corners 5 and 9
    EXPECT_EQ(surface.ops[31], (Op{'l', 373, 405, 267, 405, Red}));   // pentagon row 6
    EXPECT_EQ(surface.ended, 1);
    // White lines all precede the red ones.
    for (size_t i = 1; i < surface.ops.size(); ++i) {
        EXPECT_EQ(surface.ops[i].colour, i <= 30 ? White : Red) << i;
    }
}

struct OutlineCase {
    const char* name;
    size_t firstOp;                          // where its lines start among the operations
    std::vector<Vec3> corners;               // the points it joins
    std::vector<std::pair<int, int>> lines;  // which corners each line goes from and to
    Colour colour;
};

TEST_F(FrameRendererTest, EachOutlineDrawsItsLinesInItsOwnOrder) {
    RotateStep(solid);
    DrawFrame(solid, surface);
    const VertexArray& v = solid.RotatedVertices;
    const CentreArray& q = solid.FaceCentres;
    const OutlineCase cases[] = {
        {"triangle row 10 (5, 9, 10): AB, CB, AC",
         1,
         {v[5], v[9], v[10]},
         {{0, 1}, {2, 1}, {0, 2}},
         White},
        {"pentagon row 6 (9, 13, 17, 18, 12): Q1Q0, Q1Q2, Q2Q3, Q3Q4, Q0Q4",
         31,
         {q[9], q[13], q[17], q[18], q[12]},
         {{1, 0}, {1, 2}, {2, 3}, {3, 4}, {0, 4}},
         Red},
    };
    for (const auto& c : cases) {
        for (size_t k = 0; k < c.lines.size(); ++k) {
            const ScreenPoint p = Project(c.corners[c.lines[k].first]);
            const ScreenPoint r = Project(c.corners[c.lines[k].second]);
            ASSERT_LT(c.firstOp + k, surface.ops.size()) << c.name;
            EXPECT_EQ(surface.ops[c.firstOp + k], (Op{'l', p.x, p.y, r.x, r.y, c.colour}))
                << c.name << ", line " << k;
        }
    }
}

struct ProjectCase {
    const char* name;
    Vec3 v;
    ScreenPoint expected;
};

TEST_F(FrameRendererTest, ProjectionTruncatesTowardZeroAndSaturates) {
    const float inf = std::numeric_limits<float>::infinity();
    const ProjectCase cases[] = {
        {"about (-0.81, -0.59): not (158, 122)", solid.ModelVertices[5], {159, 123}},
        {"-1.5 -> -1, 1.5 -> 1", {-0.0075f, 0.0075f, 0}, {319, 241}},
        {"z plays no part", {0, 0, 7}, {320, 240}},
        {"beyond the model", {1.1f, -1.1f, 0}, {540, 20}},
        {"NaN and a huge value", {std::nanf(""), 1e30f, 0}, {320, INT32_MAX}},
        {"infinities, saturated, then offset", {-inf, inf, 0}, {INT32_MIN + 320, INT32_MAX}},
    };
    for (const auto& c : cases) {
        const ScreenPoint p = Project(c.v);
        EXPECT_EQ(p.x, c.expected.x) << c.name;
        EXPECT_EQ(p.y, c.expected.y) << c.name;
    }
}

struct HiddenCase {
    const char* name;
    Vec3 (*vertex)(int i);  // vertex i, 1 to 12
};

TEST_F(FrameRendererTest, FacesSeenEdgeOnOrWithANaNCornerAreNotDrawn) {
    const HiddenCase cases[] = {
        // Every vertex on one vertical line: every face is seen exactly edge-on (s == 0).
        {"edge-on",
         [](int i) {
             return Vec3{0.25f, 0.01f * i, 0};
         }},
        {"NaN corners",
         [](int) {
             return Vec3{std::nanf(""), 0, 0};
         }},
    };
    for (const auto& c : cases) {
        for (int i = 1; i <= 12; ++i) solid.RotatedVertices[i] = c.vertex(i);
        SetFaceCentres(solid);
        surface.ops.clear();
        DrawFrame(solid, surface);
        EXPECT_EQ(surface.ops.size(), 1u) << c.name;  // the background alone
    }
}

TEST_F(FrameRendererTest, ASurfaceThatCannotBeginGetsNothing) {
    RotateStep(solid);
    surface.begins = false;
    DrawFrame(solid, surface);
    EXPECT_TRUE(surface.ops.empty());
    EXPECT_EQ(surface.ended, 0);
}

// Each face is drawn when it turns toward the viewer: over a whole cycle, the lines of one
// picture are as many as the front faces' edges, at most 60 of each colour.
TEST_F(FrameRendererTest, LineCountsStayWithinBoundsOverACycle) {
    for (int step = 0; step < 360; ++step) {
        surface.ops.clear();
        RotateStep(solid);
        DrawFrame(solid, surface);
        EXPECT_EQ(surface.Count(White) % 3, 0);
        EXPECT_EQ(surface.Count(Red) % 5, 0);
        EXPECT_LE(surface.Count(White), 60);
        EXPECT_LE(surface.Count(Red), 60);
        for (const Op& op : surface.ops) {
            if (op.kind != 'l') continue;
            for (int32_t v : {op.a, op.c}) EXPECT_TRUE(v >= 320 - 224 && v <= 320 + 224);
            for (int32_t v : {op.b, op.d}) EXPECT_TRUE(v >= 240 - 224 && v <= 240 + 224);
        }
    }
}

// Every bit of a whole animation cycle, the vertices and all twenty face centres of every
// picture, folded into one number: any change in the arithmetic, the compiler's treatment of
// it or the maths library shows up here, and so does a centre left unwritten. The value was
// worked out apart from this code, from the same definitions.
TEST_F(FrameRendererTest, AWholeCycleHasTheSameBitsEverywhere) {
    BitHash hash;
    for (int step = 0; step < 360; ++step) {
        RotateStep(solid);
        DrawFrame(solid, surface);
        for (int i = 1; i <= 12; ++i) hash.Add(solid.RotatedVertices[i]);
        for (const Vec3& centre : solid.FaceCentres) hash.Add(centre);
    }
    EXPECT_EQ(solid.Angles.ax, 0);
    EXPECT_EQ(solid.Angles.ay, 0);
    EXPECT_EQ(solid.Angles.az, 0);
    EXPECT_EQ(hash.Value(), 0x9ed742ba50367626ull);
}

TEST_F(FrameRendererTest, RedLinesLieOverWhite) {
    RotateStep(solid);
    Picture picture;
    DrawFrame(solid, picture);
    EXPECT_EQ(picture.At(0, 0), ToPixel(Black));
    EXPECT_EQ(picture.At(159, 123), ToPixel(White));
    EXPECT_EQ(picture.At(373, 405), ToPixel(Red));
    EXPECT_EQ(picture.At(267, 405), ToPixel(Red));
}

}  // namespace
