#pragma once
// Helpers for comparing floats by their bit patterns.

#include <cstdint>

#include "geometry/types.h"

inline uint32_t Bits(float f) {
    return __builtin_bit_cast(uint32_t, f);  // std::bit_cast is missing from emscripten's libc++
}

struct Vec3Bits {
    uint32_t x, y, z;
    bool operator==(const Vec3Bits&) const = default;
};
inline Vec3Bits BitsOf(const Vec3& v) {
    return {Bits(v.x), Bits(v.y), Bits(v.z)};
}
