/*
 * Checks the icosahedron's starting vertices and the two face tables that turn them into an
 * icosahedron and a dodecahedron. TriangleFaces holds vertex numbers, and PentagonFaces holds rows
 * of TriangleFaces, whose centres are the dodecahedron's corners. The tests go from exact
 * coordinates to lengths, then to how faces share edges, and last to the winding and the order of
 * corners. Tables and vertices must agree, so renumbering one means changing the others.
 */
#include "geometry/solid_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "testing/bits.h"

namespace {

// GoogleTest builds a new fixture for each test, and no test here rotates the solid, so the
// vertices are the starting ones.
class SolidModelTest : public ::testing::Test {
protected:
    Solid solid;
};

using Edge = std::pair<int, int>;
// Puts the smaller number first, so that 3-7 and 7-3, the same edge met from its two faces, count
// under one key.
Edge MakeEdge(int a, int b) {
    return a < b ? Edge{a, b} : Edge{b, a};
}

struct D3 {
    double x, y, z;
};
D3 Sub(D3 a, D3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
D3 Cross(D3 a, D3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(D3 a, D3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3 ToD3(const Vec3& v) {
    return {v.x, v.y, v.z};
}

// Outward when the normal (q - p) x (r - p) points the same way as the face's position.
bool Outward(D3 p, D3 q, D3 r) {
    // The product is twice the triangle's area times the distance of its plane from the origin:
    // about 1.06 for an icosahedron face, and the negative of that when wound the other way. The
    // margin of 0.1 also rejects flat triangles and rounding noise.
    return Dot(Cross(Sub(q, p), Sub(r, p)), p) > 0.1;
}

// Here `f` is a row of TriangleFaces, which is what a PentagonFaces entry holds; the result is one
// dodecahedron corner.
D3 UnrotatedCentre(const VertexArray& model, int f) {
    const auto& row = TriangleFaces[f];
    D3 c{0, 0, 0};
    for (int v : row) c = {c.x + model[v].x, c.y + model[v].y, c.z + model[v].z};
    return {c.x / 3, c.y / 3, c.z / 3};
}

TEST_F(SolidModelTest, VerticesHaveTheirExactBitPatterns) {
    const uint32_t h = Bits(static_cast<float>(std::sqrt(5.0) / 2.0));
    EXPECT_EQ(h, 0x3F8F1BBDu);  // the float nearest sqrt(5)/2 = 1.118034
    EXPECT_EQ(BitsOf(solid.ModelVertices[1]), (Vec3Bits{0, 0, h}));
    EXPECT_EQ(BitsOf(solid.ModelVertices[2]), (Vec3Bits{Bits(1.0f), 0, Bits(0.5f)}));
    // Setting the top bit negates a float, so this is vertex 1 mirrored. Comparing bits also tells
    // 0 from -0 in x and y, which == would not.
    EXPECT_EQ(BitsOf(solid.ModelVertices[12]), (Vec3Bits{0, 0, h | 0x80000000u}));
    // DegToRad is a little below pi/180, so 180 degrees leaves a tiny positive sine.
    EXPECT_EQ(Bits(solid.ModelVertices[9].x), Bits(-1.0f));
    // DegToRad is about 1.352e-10 short of pi/180, and 180 times that is 2.43e-8. An angle rounded
    // to float before the sine would land above pi and turn the sign.
    EXPECT_GT(solid.ModelVertices[9].y, 2.4e-8f);
    EXPECT_LT(solid.ModelVertices[9].y, 2.5e-8f);
    EXPECT_EQ(Bits(solid.ModelVertices[9].z), Bits(-0.5f));
    EXPECT_EQ(BitsOf(solid.ModelVertices[0]), (Vec3Bits{0, 0, 0}));
}

// Below pi/180 (so 180 degrees leaves a positive sine), and nearer to it than the next float
// up.
TEST_F(SolidModelTest, DegToRadIsTheFloatNearestPiOver180) {
    const long double exact = 3.141592653589793238462643383279502884L / 180;
    const float above = std::nextafter(DegToRad, 1.0f);
    EXPECT_LT(static_cast<long double>(DegToRad), exact);
    // The exact value lies between these two neighbouring floats, so being closer to the lower one
    // makes that the nearest.
    EXPECT_LT(exact - DegToRad, static_cast<long double>(above) - exact);
}

TEST_F(SolidModelTest, VerticesLieOnTheSphereWithEqualEdges) {
    const double radius = std::sqrt(5.0) / 2.0, edge = 2.0 * std::sin(36.0 * M_PI / 180.0);
    // Starts at 1 because slot 0 is no vertex and stays at the origin.
    for (int v = 1; v <= 12; ++v) {
        EXPECT_NEAR(std::sqrt(Dot(ToD3(solid.ModelVertices[v]), ToD3(solid.ModelVertices[v]))),
                    radius, 1e-6)
            << v;
    }
    for (const auto& row : TriangleFaces) {
        for (int k = 0; k < 3; ++k) {
            const D3 d =
                Sub(ToD3(solid.ModelVertices[row[k]]), ToD3(solid.ModelVertices[row[(k + 1) % 3]]));
            EXPECT_NEAR(std::sqrt(Dot(d, d)), edge, 1e-6);
        }
    }
}

TEST_F(SolidModelTest, EveryIcosahedronEdgeIsInExactlyTwoTriangles) {
    std::map<Edge, int> uses;
    for (const auto& row : TriangleFaces) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(row[k], 1);
            ASSERT_LE(row[k], 12);
            ++uses[MakeEdge(row[k], row[(k + 1) % 3])];
        }
    }
    // 20 triangles with 3 edges, each edge shared by two, give 20 * 3 / 2 = 30. An edge used twice
    // by mistake would show as a wrong count below.
    EXPECT_EQ(uses.size(), 30u);
    for (const auto& [edge, count] : uses) EXPECT_EQ(count, 2) << edge.first << "-" << edge.second;
}

TEST_F(SolidModelTest, EveryDodecahedronEdgeIsInExactlyTwoPentagons) {
    std::map<Edge, int> uses;
    std::set<int> corners;
    for (const auto& row : PentagonFaces) {
        for (int k = 0; k < 5; ++k) {
            ASSERT_GE(row[k], 0);
            ASSERT_LE(row[k], 19);
            corners.insert(row[k]);
            ++uses[MakeEdge(row[k], row[(k + 1) % 5])];
        }
    }
    // Each of the 20 triangles must serve as a corner, and 12 * 5 / 2 gives the 30 edges.
    EXPECT_EQ(corners.size(), 20u);
    EXPECT_EQ(uses.size(), 30u);
    for (const auto& [edge, count] : uses) EXPECT_EQ(count, 2) << edge.first << "-" << edge.second;
}

TEST_F(SolidModelTest, TrianglesAreWoundOutward) {
    for (size_t f = 0; f < TriangleFaces.size(); ++f) {
        const auto& r = TriangleFaces[f];
        EXPECT_TRUE(Outward(ToD3(solid.ModelVertices[r[0]]), ToD3(solid.ModelVertices[r[1]]),
                            ToD3(solid.ModelVertices[r[2]])))
            << "row " << f;
    }
}

TEST_F(SolidModelTest, PentagonsAreWoundOutwardOnTheirSecondToFourthCorners) {
    const VertexArray& m = solid.ModelVertices;
    // The product in Outward is smaller here, about 0.27 for three neighbouring corners, but still
    // clear of its 0.1 margin.
    for (size_t g = 0; g < PentagonFaces.size(); ++g) {
        const auto& r = PentagonFaces[g];
        EXPECT_TRUE(
            Outward(UnrotatedCentre(m, r[1]), UnrotatedCentre(m, r[2]), UnrotatedCentre(m, r[3])))
            << "row " << g;
    }
}

// Consecutive corners of a pentagon are triangles sharing an edge, and all five surround
// one icosahedron vertex, so the corners go once around it.
TEST_F(SolidModelTest, PentagonCornersGoOnceAroundAVertex) {
    // Counts equal pairs. A row has three different vertices, so 2 means a shared edge, while a
    // triangle repeated as its own neighbour gives 3 and fails.
    auto shared = [](int f, int g) {
        int n = 0;
        for (int a : TriangleFaces[f])
            for (int b : TriangleFaces[g]) n += a == b;
        return n;
    };
    std::set<int> hubs;
    for (size_t g = 0; g < PentagonFaces.size(); ++g) {
        const auto& r = PentagonFaces[g];
        for (int k = 0; k < 5; ++k) EXPECT_EQ(shared(r[k], r[(k + 1) % 5]), 2) << "row " << g;
        std::map<int, int> count;
        for (int f : r)
            for (int v : TriangleFaces[f]) ++count[v];
        // The five triangles name 15 vertices: the hub 5 times and its five neighbours twice each.
        // Vertices count from 1, so 0 can stand for no hub found.
        int hub = 0;
        for (const auto& [v, n] : count) hub = n == 5 ? v : hub;
        EXPECT_NE(hub, 0) << "row " << g;
        hubs.insert(hub);
    }
    // Twelve different hubs for twelve pentagons: no vertex is circled twice and none is left out.
    EXPECT_EQ(hubs.size(), 12u);
}

}  // namespace
