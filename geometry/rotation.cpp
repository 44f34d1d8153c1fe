#include "geometry/rotation.h"

#include <cstdint>

#include "geometry/solid_model.h"
#include "geometry/trig.h"

namespace {

// Turns the pair (a, b) as every turn of the step does: a' = cos a - sin b, b' = sin a + cos b,
// each evaluated in double and rounded once to float.
void Rotate(const SinCos& t, float& a, float& b) {
    const double da = a, db = b;
    a = static_cast<float>(t.cos * da - t.sin * db);
    b = static_cast<float>(t.sin * da + t.cos * db);
}

// Widened so that no value the angles could hold overflows; the result is in 0..359
// for every angle the program can produce (never negative).
int32_t Advance(int32_t angle, int32_t step) {
    return static_cast<int32_t>((static_cast<int64_t>(angle) + step) % 360);
}

}  // namespace

void RotateStep(Solid& solid) {
    const AngleState& a = solid.Angles;
    const SinCos z = SinCosOfDegrees(a.az), x = SinCosOfDegrees(a.ax), y = SinCosOfDegrees(a.ay);
    for (int i = 1; i <= 12; ++i) {
        Vec3 v = solid.ModelVertices[i];
        Rotate(z, v.x, v.y);
        Rotate(x, v.y, v.z);
        Rotate(y, v.x, v.z);
        solid.RotatedVertices[i] = v;
    }
    SetFaceCentres(solid);
    solid.Angles = {Advance(a.ax, 2), Advance(a.ay, 1), Advance(a.az, 3)};
}
