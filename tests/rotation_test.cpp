#include "geometry/rotation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/solid_model.h"
#include "testing/bits.h"

namespace {

class RotationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSolidState();
        BuildModel();
    }
};

TEST_F(RotationTest, ZeroAnglesCopyTheModelExactly) {
    RotateStep();
    for (int i = 0; i <= 12; ++i)
        EXPECT_EQ(BitsOf(RotatedVertices[i]), BitsOf(ModelVertices[i])) << i;
    EXPECT_EQ(Angles.ax, 2);
    EXPECT_EQ(Angles.ay, 1);
    EXPECT_EQ(Angles.az, 3);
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
        Angles = c.before;
        RotateStep();
        EXPECT_EQ(Angles.ax, c.after.ax);
        EXPECT_EQ(Angles.ay, c.after.ay);
        EXPECT_EQ(Angles.az, c.after.az);
    }
}

struct TurnCase {
    AngleState angles;
    Vec3 expected;  // vertex 2, (1, 0, 0.5), turned
};

TEST_F(RotationTest, EachAxisTurnsVertexTwoAsDocumented) {
    const TurnCase cases[] = {
        {{0, 0, 90}, {0, 1, 0.5f}},
        {{90, 0, 0}, {1, -0.5f, 0}},
        {{0, 90, 0}, {-0.5f, 0, 1}},  // x'' = x cos t - z sin t: not the right-handed sense
    };
    for (const auto& c : cases) {
        Angles = c.angles;
        RotateStep();
        EXPECT_NEAR(RotatedVertices[2].x, c.expected.x, 1e-6);
        EXPECT_NEAR(RotatedVertices[2].y, c.expected.y, 1e-6);
        EXPECT_NEAR(RotatedVertices[2].z, c.expected.z, 1e-6);
    }
}

TEST_F(RotationTest, TurnsAreAppliedZThenXThenY) {
    Angles = {90, 90, 90};
    RotateStep();
    // z: (1, 0, .5) -> (0, 1, .5); x: -> (0, -.5, 1); y: -> (-1, -.5, 0).
    EXPECT_NEAR(RotatedVertices[2].x, -1, 1e-6);
    EXPECT_NEAR(RotatedVertices[2].y, -0.5, 1e-6);
    EXPECT_NEAR(RotatedVertices[2].z, 0, 1e-6);
}

TEST_F(RotationTest, EachCoordinateIsRoundedOnceFromDouble) {
    Angles = {17, 251, 333};
    RotateStep();
    const double tz = 333 * double{DegToRad}, tx = 17 * double{DegToRad},
                 ty = 251 * double{DegToRad};
    const Vec3 m = ModelVertices[5];
    const float x1 = static_cast<float>(std::cos(tz) * m.x - std::sin(tz) * m.y);
    const float y1 = static_cast<float>(std::sin(tz) * m.x + std::cos(tz) * m.y);
    const float y2 = static_cast<float>(std::cos(tx) * y1 - std::sin(tx) * m.z);
    const float z1 = static_cast<float>(std::sin(tx) * y1 + std::cos(tx) * m.z);
    const float x2 = static_cast<float>(std::cos(ty) * x1 - std::sin(ty) * z1);
    const float z2 = static_cast<float>(std::sin(ty) * x1 + std::cos(ty) * z1);
    EXPECT_EQ(BitsOf(RotatedVertices[5]), BitsOf(Vec3{x2, y2, z2}));
}

TEST_F(RotationTest, AFullTurnOf360IsNotQuiteTheIdentity) {
    Angles = {0, 0, 360};
    RotateStep();
    EXPECT_NEAR(RotatedVertices[2].x, 1.0f, 1e-6);
    EXPECT_NE(Bits(RotatedVertices[2].y), Bits(0.0f));
}

TEST_F(RotationTest, SlotZeroStaysAtTheOrigin) {
    Angles = {45, 45, 45};
    RotateStep();
    EXPECT_EQ(BitsOf(RotatedVertices[0]), (Vec3Bits{0, 0, 0}));
}

// Every bit of a whole animation cycle, folded into one number: any change in the arithmetic,
// the compiler's treatment of it or the maths library shows up here.
TEST_F(RotationTest, AWholeCycleHasTheSameBitsEverywhere) {
    uint64_t hash = 14695981039346656037ull;
    for (int step = 0; step < 360; ++step) {
        RotateStep();
        for (int i = 1; i <= 12; ++i) {
            for (float c : {RotatedVertices[i].x, RotatedVertices[i].y, RotatedVertices[i].z}) {
                hash = (hash ^ Bits(c)) * 1099511628211ull;
            }
        }
    }
    EXPECT_EQ(Angles.ax, 0);
    EXPECT_EQ(Angles.ay, 0);
    EXPECT_EQ(Angles.az, 0);
    EXPECT_EQ(hash, 0xc8188ad761c4c4a7ull);
}

// Every whole-degree turn about all three axes at once, 0 to 360: the settings a slider can
// reach, including those where platforms' maths libraries differ in the last bits.
TEST_F(RotationTest, EveryWholeDegreeTurnHasTheSameBitsEverywhere) {
    uint64_t hash = 14695981039346656037ull;
    for (int32_t d = 0; d <= 360; ++d) {
        Angles = {d, (d * 7) % 361, 360 - d};
        RotateStep();
        for (int i = 1; i <= 12; ++i) {
            for (float c : {RotatedVertices[i].x, RotatedVertices[i].y, RotatedVertices[i].z}) {
                hash = (hash ^ Bits(c)) * 1099511628211ull;
            }
        }
    }
    EXPECT_EQ(hash, 0x657b983cf76c0b2eull);
}

}  // namespace
