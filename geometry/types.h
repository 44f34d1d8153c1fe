#pragma once
// Types shared by every subsystem.

#include <bit>
#include <cstdint>

struct Vec3 {
    float x, y, z;
};

// Whole degrees; 0..359 after every RotateStep, up to 360 when just read from a slider.
struct AngleState {
    int32_t ax, ay, az;
};

// The float nearest pi/180. Every degree-to-radian conversion multiplies by this value.
inline constexpr float DegToRad = std::bit_cast<float>(0x3C8EFA35u);
