#pragma once
// What a screen reader is told of the window's parts: one set of texts for every backend.

#include <cstdint>
#include <string>

inline constexpr const char* kCanvasAccessibleName = "Icosahedron and dodecahedron";
inline constexpr const char* kCanvasAccessibleDescription =
    "Animation: a white wireframe icosahedron turning about three axes, with its dual, a red "
    "wireframe dodecahedron, inside it";

// Slider `number` (1 to 3) sets the rotation about the x, y or z axis.
inline std::string SliderAccessibleName(int32_t number) {
    return std::string("Rotation about ") + "xyz"[(number - 1) % 3];
}
inline std::string SliderAccessibleDescription(int32_t number) {
    return SliderAccessibleName(number) +
           ", degrees, 0 to 360; the animation goes on from the angle set";
}
// A slider's value as it is read out: "30 degrees".
inline std::string SliderValueText(int32_t degrees) {
    return std::to_string(degrees) + (degrees == 1 ? " degree" : " degrees");
}
