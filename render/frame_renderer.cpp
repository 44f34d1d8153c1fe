#include "render/frame_renderer.h"

namespace {

// Rounds toward zero. Values no float of the model reaches (NaN, beyond int32) saturate
// instead of being undefined, so that no input can make the renderer misbehave.
int32_t TruncToInt32(double v) {
    // NaN fails both range tests below, so it has to be caught before the cast.
    if (!(v == v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// At scale 1 the product is exact and the factor changes nothing.
int32_t ProjectAxis(float coordinate, double factor, double centre) {
    const int32_t scaled = TruncToInt32(static_cast<double>(coordinate) * ProjectionScale * factor);
    return TruncToInt32(static_cast<double>(scaled) + centre);
}

// Minus the z component of (second - first) x (third - first); > 0 for a front face.
double Winding(const Vec3& first, const Vec3& second, const Vec3& third) {
    const double ax = first.x, ay = first.y;
    // The sign makes a face front when its outward normal points toward negative z.
    return (second.x - ax) * (ay - third.y) - (second.y - ay) * (ax - third.x);
}

void DrawLine(DrawSurface& surface, const PictureScale& scale, const Vec3& from, const Vec3& to,
              Colour colour) {
    const ScreenPoint p = ProjectAt(from, scale), q = ProjectAt(to, scale);
    surface.Line(p.x, p.y, q.x, q.y, colour);
}

void DrawTriangles(const VertexArray& v, DrawSurface& surface, const PictureScale& scale) {
    for (const auto& row : TriangleFaces) {
        const Vec3 &a = v[row[0]], &b = v[row[1]], &c = v[row[2]];
        if (!(static_cast<float>(Winding(a, b, c)) > 0.0f)) continue;
        DrawLine(surface, scale, a, b, White);
        DrawLine(surface, scale, c, b, White);
        DrawLine(surface, scale, a, c, White);
    }
}

void DrawPentagons(const CentreArray& q, DrawSurface& surface, const PictureScale& scale) {
    for (const auto& row : PentagonFaces) {
        const Vec3 &q0 = q[row[0]], &q1 = q[row[1]], &q2 = q[row[2]], &q3 = q[row[3]],
                   &q4 = q[row[4]];
        if (!(Winding(q1, q2, q3) > 0.0)) continue;
        DrawLine(surface, scale, q1, q0, Red);
        DrawLine(surface, scale, q1, q2, Red);
        DrawLine(surface, scale, q2, q3, Red);
        DrawLine(surface, scale, q3, q4, Red);
        DrawLine(surface, scale, q0, q4, Red);
    }
}

}  // namespace

ScreenPoint Project(const Vec3& v) {
    return {ProjectAxis(v.x, 1.0, ScreenCentreX), ProjectAxis(v.y, 1.0, ScreenCentreY)};
}

ScreenPoint ProjectAt(const Vec3& v, const PictureScale& scale) {
    // The grid's centre pixel: at scale 1 (ScreenCentreX, ScreenCentreY).
    static_assert(PictureWidth == 2 * ScreenCentreX && PictureHeight == 2 * ScreenCentreY);
    const int32_t centreX = scale.GridWidth() / 2, centreY = scale.GridHeight() / 2;
    return {ProjectAxis(v.x, scale.Projection(), centreX),
            ProjectAxis(v.y, scale.Projection(), centreY)};
}

void DrawFrame(const Solid& solid, DrawSurface& surface) {
    if (!surface.BeginDrawing()) return;
    const PictureScale scale = surface.Scale();
    surface.FillBox(0, 0, scale.GridWidth(), scale.GridHeight(), Black);
    DrawTriangles(solid.RotatedVertices, surface, scale);
    DrawPentagons(solid.FaceCentres, surface, scale);
    surface.EndDrawing();
}
