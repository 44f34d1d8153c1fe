/*
 * Builds an icosahedron about the origin and holds the tables that join its corners into triangles
 * and the triangles' centres into a dodecahedron's pentagons. The constructor fills the model
 * once; RotateStep turns it into RotatedVertices, then calls SetFaceCentres so the centres follow.
 * The frame renderer walks both tables to draw.
 */
#include "geometry/solid_model.h"

#include <cmath>
#include <cstddef>

#include "geometry/trig.h"

// clang-format off
const std::array<std::array<int32_t, 3>, 20> TriangleFaces{{
    {1, 2, 3},   {1, 3, 4},   {1, 4, 5},   {1, 5, 6},    {1, 6, 2},
    {2, 6, 11},  {3, 2, 7},   {6, 5, 10},  {5, 4, 9},    {4, 3, 8},
    {5, 9, 10},  {6, 10, 11}, {4, 8, 9},   {3, 7, 8},    {7, 2, 11},
    {11, 10, 12}, {7, 11, 12}, {8, 7, 12}, {9, 8, 12},   {9, 12, 10},
}};

// Each row rings the five triangles that share one vertex: row 2 goes round vertex 6. Reordering
// TriangleFaces renumbers the centres and breaks these rows.
const std::array<std::array<int32_t, 5>, 12> PentagonFaces{{
    {0, 1, 2, 3, 4},      {0, 4, 5, 14, 6},     {4, 3, 7, 11, 5},     {3, 2, 8, 10, 7},
    {2, 1, 9, 12, 8},     {1, 0, 6, 13, 9},     {9, 13, 17, 18, 12},  {6, 14, 16, 17, 13},
    {5, 11, 15, 16, 14},  {7, 10, 19, 15, 11},  {8, 12, 18, 19, 10},  {17, 16, 15, 19, 18},
}};
// clang-format on

namespace {

// A unit-circle point at `degrees`, converted through DegToRad in double, at height z.
Vec3 RingVertex(int32_t degrees, float z) {
    const SinCos t = SinCosOfDegrees(degrees);
    return {static_cast<float>(t.cos), static_cast<float>(t.sin), z};
}

// Slots 1..12: the two poles at +-sqrt(5)/2 and two rings of five, 36 degrees apart.
VertexArray BuildModel() {
    // Ring vertices lie sqrt(1 + 0.25) = sqrt(5)/2 from the origin, so this height puts the poles
    // on their sphere.
    const float h = static_cast<float>(std::sqrt(5.0) / 2.0);
    VertexArray v{};
    v[1] = {0.0f, 0.0f, h};
    for (int i = 0; i < 5; ++i) {
        v[2 + i] = RingVertex(i * 72, 0.5f);
        // The largest angle here is 4 * 72 + 36 = 324, within the sine table.
        v[7 + i] = RingVertex(i * 72 + 36, -0.5f);
    }
    v[12] = {0.0f, 0.0f, -h};
    return v;
}

Vec3 CentreOf(const Vec3& a, const Vec3& b, const Vec3& c) {
    auto mean = [](double p, double q, double r) { return static_cast<float>((p + q + r) / 3.0); };
    return {mean(a.x, b.x, c.x), mean(a.y, b.y, c.y), mean(a.z, b.z, c.z)};
}

}  // namespace

Solid::Solid() : ModelVertices(BuildModel()), RotatedVertices{}, FaceCentres{}, Angles{0, 0, 0} {}

// All twelve RotatedVertices must be turned first, or centres mix two poses.
void SetFaceCentres(Solid& solid) {
    const VertexArray& v = solid.RotatedVertices;
    for (std::size_t f = 0; f < TriangleFaces.size(); ++f) {
        const auto& row = TriangleFaces[f];
        solid.FaceCentres[f] = CentreOf(v[row[0]], v[row[1]], v[row[2]]);
    }
}
