#pragma once
// The animation step.

// Turns ModelVertices by Angles (about z, then x, then y) into RotatedVertices,
// then advances the angles by 2, 1 and 3 degrees, each modulo 360.
void RotateStep();
