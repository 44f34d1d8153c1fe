#pragma once
// The animation step.

#include "geometry/solid_model.h"

// Turns ModelVertices by Angles (about z, then x, then y) into RotatedVertices, sets the
// FaceCentres from them, then advances the angles by 2, 1 and 3 degrees, each modulo 360.
void RotateStep(Solid& solid);
