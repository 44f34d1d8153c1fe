/*
 * Holds the solid's face tables and the arrays that the animation and drawing steps share.
 * BuildModel fills the unturned vertices, RotateStep turns them into RotatedVertices, and
 * DrawFrame reads those through TriangleFaces and the resulting centres through PentagonFaces.
 * ResetSolidState clears the model as well, so BuildModel must run again after it.
 */
#include "geometry/solid_model.h"

#include <cmath>

#include "geometry/trig.h"

VertexArray ModelVertices{};
VertexArray RotatedVertices{};
CentreArray FaceCentres{};
AngleState Angles{};

// clang-format off
const std::array<std::array<int32_t, 3>, 20> TriangleFaces{{
    {1, 2, 3},   {1, 3, 4},   {1, 4, 5},   {1, 5, 6},    {1, 6, 2},
    {2, 6, 11},  {3, 2, 7},   {6, 5, 10},  {5, 4, 9},    {4, 3, 8},
    {5, 9, 10},  {6, 10, 11}, {4, 8, 9},   {3, 7, 8},    {7, 2, 11},
    {11, 10, 12}, {7, 11, 12}, {8, 7, 12}, {9, 8, 12},   {9, 12, 10},
}};

const std::array<std::array<int32_t, 5>, 12> PentagonFaces{{
    {0, 1, 2, 3, 4},      {0, 4, 5, 14, 6},     {4, 3, 7, 11, 5},     {3, 2, 8, 10, 7},
    {2, 1, 9, 12, 8},     {1, 0, 6, 13, 9},     {9, 13, 17, 18, 12},  {6, 14, 16, 17, 13},
    {5, 11, 15, 16, 14},  {7, 10, 19, 15, 11},  {8, 12, 18, 19, 10},  {17, 16, 15, 19, 18},
}};
// clang-format on

void ResetSolidState() {
    ModelVertices = {};
    RotatedVertices = {};
    FaceCentres = {};
    Angles = {0, 0, 0};
}

namespace {

// A unit-circle point at `degrees`, converted through DegToRad in double, at height z.
Vec3 RingVertex(int32_t degrees, float z) {
    const SinCos t = SinCosOfDegrees(degrees);
    return {static_cast<float>(t.cos), static_cast<float>(t.sin), z};
}

}  // namespace

void BuildModel() {
    // The rings have radius 1 at height 0.5, so sqrt(1 + 0.25) = sqrt(5) / 2 puts the poles
    // equally far from the origin.
    const float h = static_cast<float>(std::sqrt(5.0) / 2.0);
    ModelVertices[1] = {0.0f, 0.0f, h};
    for (int i = 0; i < 5; ++i) {
        ModelVertices[2 + i] = RingVertex(i * 72, 0.5f);
        // Half of 72 degrees staggers the lower ring.
        ModelVertices[7 + i] = RingVertex(i * 72 + 36, -0.5f);
    }
    ModelVertices[12] = {0.0f, 0.0f, -h};
}
