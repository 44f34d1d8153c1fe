#pragma once
// The icosahedron's vertices, both face tables and the process-wide vertex arrays.
//
// Vertices are numbered 1..12; slot 0 of each vertex array stays (0, 0, 0).
// Face centres are numbered 0..19 after the TriangleFaces row they belong to.

#include <array>
#include <cstdint>

#include "geometry/types.h"

using VertexArray = std::array<Vec3, 13>;
using CentreArray = std::array<Vec3, 20>;

extern VertexArray ModelVertices;    // written once, by BuildModel
extern VertexArray RotatedVertices;  // written by RotateStep
extern CentreArray FaceCentres;      // written by DrawFrame
extern AngleState Angles;            // advanced by RotateStep, set by the shell

// Triangles over vertex numbers, wound so that (B - A) x (C - A) points outward.
extern const std::array<std::array<int32_t, 3>, 20> TriangleFaces;
// Pentagons over face-centre numbers, in joining order; (Q2 - Q1) x (Q3 - Q1) points outward.
extern const std::array<std::array<int32_t, 5>, 12> PentagonFaces;

// Zero-fills the three arrays and sets the angles to 0, as at start-up.
void ResetSolidState();

// Fills slots 1..12 of ModelVertices. Called once, before the first RotateStep.
void BuildModel();
