#pragma once
// The icosahedron's vertices, both face tables and the solid's state as one value.
//
// Vertices are numbered 1..12; slot 0 of each vertex array stays (0, 0, 0).
// Face centres are numbered 0..19 after the TriangleFaces row they belong to.

#include <array>
#include <cstdint>

#include "geometry/types.h"

using VertexArray = std::array<Vec3, 13>;
using CentreArray = std::array<Vec3, 20>;

// Triangles over vertex numbers, wound so that (B - A) x (C - A) points outward.
extern const std::array<std::array<int32_t, 3>, 20> TriangleFaces;
// Pentagons over face-centre numbers, in joining order; (Q2 - Q1) x (Q3 - Q1) points outward.
extern const std::array<std::array<int32_t, 5>, 12> PentagonFaces;

// The solid's whole state: the model, the model turned, the turned face centres and the
// angles. Whoever turns or draws a solid makes one of its own.
struct Solid {
    // The start-up state: ModelVertices built, the other two arrays zero, the angles 0.
    Solid();

    VertexArray ModelVertices;    // the unturned icosahedron; nothing writes it after Solid()
    VertexArray RotatedVertices;  // ModelVertices turned by RotateStep
    CentreArray FaceCentres;      // of RotatedVertices, kept with them by SetFaceCentres
    AngleState Angles;            // advanced by RotateStep, set by the shell from the sliders
};

// Sets all twenty FaceCentres from RotatedVertices: each the mean of its TriangleFaces row's
// corners, summed in double, divided by 3 and rounded once to float.
void SetFaceCentres(Solid& solid);
