#include "geometry/trig.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/types.h"

namespace {

// The gap from |x| to the next double away from zero.
double Ulp(double x) {
    return std::nextafter(std::abs(x), INFINITY) - std::abs(x);
}

TEST(TrigTest, TheTableAgreesWithTheMathsLibraryToTheLastFewBits) {
    for (int32_t d = 0; d <= 360; ++d) {
        const double t = d * double{DegToRad};
        const SinCos sc = SinCosOfDegrees(d);
        // Maths libraries are not all correctly rounded: emscripten's is a bit off at times, and
        // mingw-w64's by a thousand ulp of the tiny values beside the axes. So the last few bits
        // are those of the unit circle; EntriesAreCorrectlyRounded checks those values exactly.
        EXPECT_LE(std::abs(sc.sin - std::sin(t)), 2 * Ulp(1.0)) << d;
        EXPECT_LE(std::abs(sc.cos - std::cos(t)), 2 * Ulp(1.0)) << d;
    }
}

struct Entry {
    int32_t degrees;
    double sin, cos;
};

TEST(TrigTest, EntriesAreCorrectlyRounded) {
    const Entry entries[] = {
        {0, 0.0, 1.0},
        {90, 0x1.fffffffffffffp-1, 0x1.a2168c234c4c6p-27},  // DegToRad is below pi/180
        {180, 0x1.a2168c234c4c6p-26, -0x1.ffffffffffffdp-1},
        // The sine is 0.486 ulp above this double: maths libraries may round it up.
        {169, 0x1.86c6e0da0d2a9p-3, -0x1.f697d66e183e6p-1},
        {360, -0x1.a2168c234c4c3p-25, 0x1.ffffffffffff5p-1},
    };
    for (const auto& e : entries) {
        EXPECT_EQ(SinCosOfDegrees(e.degrees).sin, e.sin) << e.degrees;
        EXPECT_EQ(SinCosOfDegrees(e.degrees).cos, e.cos) << e.degrees;
    }
}

TEST(TrigTest, AnglesBeyondTheTableStillWork) {
    EXPECT_NEAR(SinCosOfDegrees(-90).sin, -1.0, 1e-12);
    EXPECT_NEAR(SinCosOfDegrees(450).cos, 0.0, 1e-6);
}

}  // namespace
