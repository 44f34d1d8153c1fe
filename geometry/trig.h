#pragma once
// Sine and cosine of whole-degree angles, the same on every platform.

#include <cstdint>

struct SinCos {
    double sin, cos;
};

// sin and cos of t = degrees * DegToRad, t formed in double. For 0..360 — every angle the
// program forms — both are the correctly rounded doubles, from a table, so no platform's maths
// library can change a bit of the geometry. Other angles go to the maths library.
SinCos SinCosOfDegrees(int32_t degrees);
