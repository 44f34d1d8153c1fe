#include "geometry/rotation.h"

#include <gtest/gtest.h>

#include "geometry/solid_model.h"
#include "testing/bits.h"

namespace {

class RotationTest : public ::testing::Test {
protected:
    Solid solid;
};

// A solid made after another has turned starts afresh: nothing of one solid lives elsewhere.
TEST_F(RotationTest, AFreshSolidIsTheStartUpStateWhateverAnotherHasDone) {
    solid.Angles = {30, 40, 50};
    RotateStep(solid);
    const Solid fresh;
    for (int i = 0; i <= 12; ++i) {
        EXPECT_EQ(BitsOf(fresh.ModelVertices[i]), BitsOf(solid.ModelVertices[i])) << i;
        EXPECT_EQ(BitsOf(fresh.RotatedVertices[i]), (Vec3Bits{0, 0, 0})) << i;
    }
    for (const Vec3& c : fresh.FaceCentres) EXPECT_EQ(BitsOf(c), (Vec3Bits{0, 0, 0}));
    EXPECT_EQ(fresh.Angles.ax, 0);
    EXPECT_EQ(fresh.Angles.ay, 0);
    EXPECT_EQ(fresh.Angles.az, 0);
}

TEST_F(RotationTest, ZeroAnglesCopyTheModelExactly) {
    RotateStep(solid);
    for (int i = 0; i <= 12; ++i)
        EXPECT_EQ(BitsOf(solid.RotatedVertices[i]), BitsOf(solid.ModelVertices[i])) << i;
    EXPECT_EQ(solid.Angles.ax, 2);
    EXPECT_EQ(solid.Angles.ay, 1);
    EXPECT_EQ(solid.Angles.az, 3);
}

struct AdvanceCase {
    AngleState before, after;
};

TEST_F(RotationTest, AnglesAdvanceAndWrap) {
    const AdvanceCase cases[] = {
        {{0, 0, 0}, {2, 1, 3}},
        {{358, 359, 357}, {0, 0, 0}},
        {{359, 359, 359}, {1, 0, 2}},
        {{360, 360, 360}, {2, 1, 3}},
        {{100, 200, 300}, {102, 201, 303}},
    };
    for (const auto& c : cases) {
        solid.Angles = c.before;
        RotateStep(solid);
        EXPECT_EQ(solid.Angles.ax, c.after.ax);
        EXPECT_EQ(solid.Angles.ay, c.after.ay);
        EXPECT_EQ(solid.Angles.az, c.after.az);
    }
}

struct TurnCase {
    const char* name;
    AngleState angles;
    Vec3 expected;  // vertex 2, (1, 0, 0.5), turned
};

TEST_F(RotationTest, EachAxisTurnsVertexTwoAsDocumented) {
    const TurnCase cases[] = {
        {"about z", {0, 0, 90}, {0, 1, 0.5f}},
        {"about x", {90, 0, 0}, {1, -0.5f, 0}},
        // x'' = x cos t - z sin t: not the right-handed sense.
        {"about y", {0, 90, 0}, {-0.5f, 0, 1}},
        // z: (1, 0, .5) -> (0, 1, .5); then x: -> (0, -.5, 1); then y: -> (-1, -.5, 0).
        {"z, then x, then y", {90, 90, 90}, {-1, -0.5f, 0}},
    };
    for (const auto& c : cases) {
        solid.Angles = c.angles;
        RotateStep(solid);
        EXPECT_NEAR(solid.RotatedVertices[2].x, c.expected.x, 1e-6) << c.name;
        EXPECT_NEAR(solid.RotatedVertices[2].y, c.expected.y, 1e-6) << c.name;
        EXPECT_NEAR(solid.RotatedVertices[2].z, c.expected.z, 1e-6) << c.name;
    }
}

struct BitsCase {
    AngleState angles;
    int vertex;
    Vec3Bits expected;
};

// Known answers, bit for bit, worked out apart from this code: each coordinate formed in double
// from the correctly rounded sines and cosines and rounded to float once per turn. Rounding
// after every operation, or never between turns, or contracting into FMA, changes some bits.
TEST_F(RotationTest, VerticesTurnToTheirKnownBits) {
    const BitsCase cases[] = {
        {{17, 251, 333}, 5, {0x3f3afc97, 0xbe97711c, 0x3f4b0867}},
        {{1, 2, 3}, 2, {0x3f7b04d0, 0x3d3297c8, 0x3f090ee9}},
        {{359, 181, 89}, 11, {0xbf1c5648, 0x3f4a2f84, 0x3f00d700}},
    };
    for (const auto& c : cases) {
        solid.Angles = c.angles;
        RotateStep(solid);
        EXPECT_EQ(BitsOf(solid.RotatedVertices[c.vertex]), c.expected)
            << c.angles.ax << "," << c.angles.ay << "," << c.angles.az << " vertex " << c.vertex;
    }
}

TEST_F(RotationTest, AFullTurnOf360IsNotQuiteTheIdentity) {
    solid.Angles = {0, 0, 360};
    RotateStep(solid);
    EXPECT_NEAR(solid.RotatedVertices[2].x, 1.0f, 1e-6);
    EXPECT_NE(Bits(solid.RotatedVertices[2].y), Bits(0.0f));
}

TEST_F(RotationTest, SlotZeroStaysAtTheOrigin) {
    solid.Angles = {45, 45, 45};
    RotateStep(solid);
    EXPECT_EQ(BitsOf(solid.RotatedVertices[0]), (Vec3Bits{0, 0, 0}));
}

// Every whole-degree turn about all three axes at once, 0 to 360: the settings a slider can
// reach, including those where platforms' maths libraries differ in the last bits.
TEST_F(RotationTest, EveryWholeDegreeTurnHasTheSameBitsEverywhere) {
    BitHash hash;
    for (int32_t d = 0; d <= 360; ++d) {
        solid.Angles = {d, (d * 7) % 361, 360 - d};
        RotateStep(solid);
        for (int i = 1; i <= 12; ++i) hash.Add(solid.RotatedVertices[i]);
    }
    EXPECT_EQ(hash.Value(), 0x657b983cf76c0b2eull);
}

}  // namespace
