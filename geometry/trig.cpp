/*
 * Gives sines and cosines of whole degrees, computing only those outside its table.
 */
#include "geometry/trig.h"

#include <array>
#include <cmath>

#include "geometry/types.h"

namespace {

constexpr std::array<SinCos, 361> WholeDegrees{{
#include "geometry/whole_degree_trig.inc"
}};

}  // namespace

SinCos SinCosOfDegrees(int32_t degrees) {
    // The table has 361 entries, so 360 needs no wrapping to 0.
    if (degrees >= 0 && degrees <= 360) return WholeDegrees[degrees];
    const double t = static_cast<double>(degrees) * static_cast<double>(DegToRad);
    return {std::sin(t), std::cos(t)};
}
