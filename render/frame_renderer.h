#pragma once
// Draws a solid as one picture: black background, the icosahedron's front triangles (over
// RotatedVertices) in white, then the dodecahedron's front pentagons (over FaceCentres) in red.

#include <cstdint>

#include "geometry/solid_model.h"
#include "geometry/types.h"
#include "render/draw_surface.h"

inline constexpr int32_t ProjectionScale = 200;
inline constexpr float ScreenCentreX = 320.0f;
inline constexpr float ScreenCentreY = 240.0f;

struct ScreenPoint {
    int32_t x, y;
};

// Orthographic: trunc(x * 200) + 320, trunc(y * 200) + 240, truncating toward zero.
ScreenPoint Project(const Vec3& v);
// The same onto the grid of a picture at `scale`: trunc(x * 200 * p) + GridWidth() / 2 and
// trunc(y * 200 * p) + GridHeight() / 2 with p its Projection(); Project at every whole scale.
ScreenPoint ProjectAt(const Vec3& v, const PictureScale& scale);

// Draws `solid` as it stands on `surface`, on the grid of its Scale(), reading the solid only;
// nothing when the surface cannot begin. A freshly made solid draws the background alone.
void DrawFrame(const Solid& solid, DrawSurface& surface);
