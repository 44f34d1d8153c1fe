#pragma once
// Helpers for comparing floats by their bit patterns.

#include <cstdint>
#include <ostream>

#include "geometry/types.h"

inline uint32_t Bits(float f) {
    return __builtin_bit_cast(uint32_t, f);  // std::bit_cast is missing from emscripten's libc++
}

struct Vec3Bits {
    uint32_t x, y, z;
    bool operator==(const Vec3Bits&) const = default;
};
inline void PrintTo(const Vec3Bits& b, std::ostream* os) {
    *os << std::hex << "{" << b.x << ", " << b.y << ", " << b.z << "}" << std::dec;
}
inline Vec3Bits BitsOf(const Vec3& v) {
    return {Bits(v.x), Bits(v.y), Bits(v.z)};
}

// Every bit of a run of floats, folded into one number (64-bit FNV-1a over each float's bits):
// one changed bit anywhere changes it.
class BitHash {
public:
    void Add(float f) { value_ = (value_ ^ Bits(f)) * 1099511628211ull; }
    void Add(const Vec3& v) {
        Add(v.x);
        Add(v.y);
        Add(v.z);
    }
    uint64_t Value() const { return value_; }

private:
    uint64_t value_ = 14695981039346656037ull;
};
