#pragma once
// The start-up check that stands for the accelerated graphics subsystem: nothing of Direct3D
// is used after it.

#include <windows.h>

// True when a hidden 1 x 1 window can be made, Direct3D 9 can be created, and the default
// adapter offers a display mode in X8R8G8B8, R5G6B5 or X1R5G5B5. Releases everything it made.
// d3d9.dll is loaded here rather than linked, so that a system without it fails the check
// instead of the program failing to load.
bool Direct3D9Available(HINSTANCE instance);
