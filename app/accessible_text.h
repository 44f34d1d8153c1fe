#pragma once
// What assistive technology is told about the window's parts beyond their roles, in the same
// words on every platform. The window's name is its title.

#include <cstdint>
#include <string>

#include "app/layout.h"

inline constexpr const char* WindowDescription =
    "Polyhedra: an animation of a regular icosahedron with its dual dodecahedron inside it, "
    "turning about three axes, and three sliders that set the angles in degrees. After each "
    "slider change the title shows the three angles set.";
inline constexpr const char* CanvasName = "Icosahedron and dodecahedron";
inline constexpr const char* CanvasDescription =
    "An animation, twenty pictures a second: a white wireframe regular icosahedron turning "
    "about the x, y and z axes, with its dual, a red wireframe dodecahedron, inside it.";
inline constexpr const char* SliderDescription =
    "Angle in degrees, 0 to 360. The animation carries on turning from the angle set.";
static_assert(SliderMinimum == 0 && SliderMaximum == 360, "SliderDescription gives the range");

// Slider `number` (1 to SliderCount) sets the rotation about the axis SliderAxes[number - 1].
inline constexpr char SliderAxes[] = "xyz";
static_assert(sizeof(SliderAxes) - 1 == SliderCount, "an axis for each slider");
inline char SliderAxis(int32_t number) {
    return SliderAxes[number - 1];
}
inline std::string SliderName(int32_t number) {
    return std::string("Rotation about ") + SliderAxis(number);
}
// A slider's value as it is read out: "30 degrees".
inline std::string SliderValueText(int32_t degrees) {
    return std::to_string(degrees) + (degrees == 1 ? " degree" : " degrees");
}
