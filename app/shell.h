#pragma once
// The program's life: start-up, the main loop and shutdown, over any Toolkit.

#include <string>

#include "app/toolkit.h"
#include "geometry/solid_model.h"
#include "geometry/types.h"

inline constexpr const char* Caption = "Icosahedron+Dodecahedron";
inline constexpr int32_t SleepMilliseconds = 50;

// The start-up after Initialise: InitialiseAccelerated, then the window with its canvas and
// sliders as app/layout.h places them. The canvas, or nullptr (and Failure()) when anything
// fails; the caller shuts the toolkit down either way.
DrawSurface* OpenProgramWindow(Toolkit& toolkit);

// "ax:0,ay:90,az:360".
std::string TitleText(const AngleState& angles);

// Polls, tests Escape, sleeps, turns `solid` and draws it on `canvas` until Escape is held or
// the iteration that took the close event has drawn its picture. A slider event sets the
// solid's angles from all three sliders. While it runs, the toolkit may draw the solid again as
// it stands (Toolkit::SetRepaint).
void RunMainLoop(Toolkit& toolkit, DrawSurface& canvas, Solid& solid);

// The whole program, over a solid of its own. Returns the exit status: 0 after Escape or a
// close request, 1 when the start-up fails, after one line on stderr naming what failed.
int RunProgram(Toolkit& toolkit);

// As above, over `solid` from the state it holds, so that a test can watch it; a freshly made
// one is the program's own start.
int RunProgram(Toolkit& toolkit, Solid& solid);
