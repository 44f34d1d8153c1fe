#pragma once
// What assistive technology is told about the window's parts beyond their roles, in the same
// words on every platform. The window's name is its title.

#include <cstdint>
#include <string>

#include "app/layout.h"

inline constexpr const char* kWindowDescription =
    "Polyhedra: an animation of a regular icosahedron with its dual dodecahedron inside it, "
    "turning about three axes, and three sliders that set the angles in degrees. After each "
    "slider change the title shows the three angles set.";
inline constexpr const char* kCanvasName = "Icosahedron and dodecahedron";
inline constexpr const char* kCanvasDescription =
    "An animation, twenty pictures a second: a white wireframe regular icosahedron turning "
    "about the x, y and z axes, with its dual, a red wireframe dodecahedron, inside it.";
inline constexpr const char* kSliderDescription =
    "Angle in degrees, 0 to 360. The animation carries on turning from the angle set.";
static_assert(kSliderMinimum == 0 && kSliderMaximum == 360, "kSliderDescription gives the range");

// Slider `number` (1 to kSliderCount) sets the rotation about the axis kSliderAxes[number - 1].
inline constexpr char kSliderAxes[] = "xyz";
static_assert(sizeof(kSliderAxes) - 1 == kSliderCount, "an axis for each slider");
inline char SliderAxis(int32_t number) {
    return kSliderAxes[number - 1];
}
inline std::string SliderName(int32_t number) {
    return std::string("Rotation about ") + SliderAxis(number);
}
// A slider's value as it is read out: "30 degrees".
inline std::string SliderValueText(int32_t degrees) {
    return std::to_string(degrees) + (degrees == 1 ? " degree" : " degrees");
}
