#pragma once
// Types shared by every subsystem.

#include <cstdint>

struct Vec3 {
    float x, y, z;
};

// Whole degrees; 0..359 after every RotateStep, up to 360 when just read from a slider.
struct AngleState {
    int32_t ax, ay, az;
};

// The float nearest pi/180. Every degree-to-radian conversion multiplies by this value.
// The compiler's builtin rather than std::bit_cast, which emscripten's libc++ lacks.
inline constexpr float DegToRad = __builtin_bit_cast(float, 0x3C8EFA35u);
