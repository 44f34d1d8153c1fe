#include "render/frame_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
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
    void SetUp() override {
        ResetSolidState();
        BuildModel();
    }
    RecordingSurface surface;
};

TEST_F(FrameRendererTest, TheUnrotatedModelDrawsItsLowerFaces) {
    RotateStep();
    DrawFrame(surface);
    ASSERT_FALSE(surface.ops.empty());
    EXPECT_EQ(surface.ops[0], (Op{'f', 0, 0, 640, 480, kBlack}));
    EXPECT_EQ(surface.Count(kWhite), 30);
    EXPECT_EQ(surface.Count(kRed), 30);
    EXPECT_EQ(surface.ops[1], (Op{'l', 159, 123, 120, 240, kWhite}));  // row 10, corners 5 and 9
    EXPECT_EQ(surface.ops[31], (Op{'l', 373, 405, 267, 405, kRed}));   // pentagon row 6
    EXPECT_EQ(surface.ended, 1);
    // White lines all precede the red ones.
    for (size_t i = 1; i < surface.ops.size(); ++i) {
        EXPECT_EQ(surface.ops[i].colour, i <= 30 ? kWhite : kRed) << i;
    }
}

TEST_F(FrameRendererTest, ATriangleDrawsABThenCBThenAC) {
    RotateStep();
    DrawFrame(surface);
    // Row 10 is (5, 9, 10).
    const ScreenPoint a = Project(RotatedVertices[5]), b = Project(RotatedVertices[9]),
                      c = Project(RotatedVertices[10]);
    EXPECT_EQ(surface.ops[1], (Op{'l', a.x, a.y, b.x, b.y, kWhite}));
    EXPECT_EQ(surface.ops[2], (Op{'l', c.x, c.y, b.x, b.y, kWhite}));
    EXPECT_EQ(surface.ops[3], (Op{'l', a.x, a.y, c.x, c.y, kWhite}));
}

TEST_F(FrameRendererTest, APentagonDrawsQ1Q0ThenAroundToQ0Q4) {
    RotateStep();
    DrawFrame(surface);
    // Row 6 is (9, 13, 17, 18, 12).
    ScreenPoint q[5];
    const int corners[5] = {9, 13, 17, 18, 12};
    for (int k = 0; k < 5; ++k) q[k] = Project(FaceCentres[corners[k]]);
    const int order[5][2] = {{1, 0}, {1, 2}, {2, 3}, {3, 4}, {0, 4}};
    for (int k = 0; k < 5; ++k) {
        const ScreenPoint p = q[order[k][0]], r = q[order[k][1]];
        EXPECT_EQ(surface.ops[31 + k], (Op{'l', p.x, p.y, r.x, r.y, kRed})) << k;
    }
}

struct ProjectCase {
    Vec3 v;
    ScreenPoint expected;
};

TEST_F(FrameRendererTest, ProjectionTruncatesTowardZero) {
    const ProjectCase cases[] = {
        {ModelVertices[5], {159, 123}},        // about (-0.81, -0.59): not (158, 122)
        {{-0.0075f, 0.0075f, 0}, {319, 241}},  // -1.5 -> -1, 1.5 -> 1
        {{0, 0, 7}, {320, 240}},
        {{1.1f, -1.1f, 0}, {540, 20}},
    };
    for (const auto& c : cases) {
        const ScreenPoint p = Project(c.v);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

TEST_F(FrameRendererTest, ProjectingNonFiniteOrHugeValuesSaturates) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Project({std::nanf(""), 1e30f, 0}).x, 320);
    EXPECT_EQ(Project({std::nanf(""), 1e30f, 0}).y, INT32_MAX);
    EXPECT_EQ(Project({-inf, inf, 0}).x, INT32_MIN + 320);  // saturated, then offset
    EXPECT_EQ(Project({-inf, inf, 0}).y, INT32_MAX);
}

TEST_F(FrameRendererTest, AllTwentyCentresAreWrittenEveryPicture) {
    Angles = {30, 40, 50};
    RotateStep();
    DrawFrame(surface);
    for (int f = 0; f < 20; ++f) {
        const auto& r = TriangleFaces[f];
        const Vec3 &a = RotatedVertices[r[0]], &b = RotatedVertices[r[1]],
                   &c = RotatedVertices[r[2]];
        const Vec3 expected{static_cast<float>((double{a.x} + b.x + c.x) / 3.0),
                            static_cast<float>((double{a.y} + b.y + c.y) / 3.0),
                            static_cast<float>((double{a.z} + b.z + c.z) / 3.0)};
        EXPECT_EQ(BitsOf(FaceCentres[f]), BitsOf(expected)) << f;
    }
}

TEST_F(FrameRendererTest, AnEdgeOnFaceIsNotDrawn) {
    // Every vertex on one vertical line: every face is seen exactly edge-on (s == 0).
    for (int i = 1; i <= 12; ++i) RotatedVertices[i] = {0.25f, 0.01f * i, 0};
    DrawFrame(surface);
    EXPECT_EQ(surface.ops.size(), 1u);
}

TEST_F(FrameRendererTest, AFaceWithANaNCornerIsNotDrawn) {
    for (int i = 1; i <= 12; ++i) RotatedVertices[i] = {std::nanf(""), 0, 0};
    DrawFrame(surface);
    EXPECT_EQ(surface.ops.size(), 1u);
}

TEST_F(FrameRendererTest, ASurfaceThatCannotBeginGetsNothing) {
    RotateStep();
    surface.begins = false;
    DrawFrame(surface);
    EXPECT_TRUE(surface.ops.empty());
    EXPECT_EQ(surface.ended, 0);
}

// Each face is drawn when it turns toward the viewer: over a whole cycle, the lines of one
// picture are as many as the front faces' edges, at most 60 of each colour.
TEST_F(FrameRendererTest, LineCountsStayWithinBoundsOverACycle) {
    for (int step = 0; step < 360; ++step) {
        surface.ops.clear();
        RotateStep();
        DrawFrame(surface);
        EXPECT_EQ(surface.Count(kWhite) % 3, 0);
        EXPECT_EQ(surface.Count(kRed) % 5, 0);
        EXPECT_LE(surface.Count(kWhite), 60);
        EXPECT_LE(surface.Count(kRed), 60);
        for (const Op& op : surface.ops) {
            if (op.kind != 'l') continue;
            for (int32_t v : {op.a, op.c}) EXPECT_TRUE(v >= 320 - 224 && v <= 320 + 224);
            for (int32_t v : {op.b, op.d}) EXPECT_TRUE(v >= 240 - 224 && v <= 240 + 224);
        }
    }
}

TEST_F(FrameRendererTest, RedLinesLieOverWhite) {
    RotateStep();
    Picture picture;
    DrawFrame(picture);
    EXPECT_EQ(picture.At(0, 0), ToPixel(kBlack));
    EXPECT_EQ(picture.At(159, 123), ToPixel(kWhite));
    EXPECT_EQ(picture.At(373, 405), ToPixel(kRed));
    EXPECT_EQ(picture.At(267, 405), ToPixel(kRed));
}

}  // namespace
