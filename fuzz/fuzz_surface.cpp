// Fuzz target: random fill-box and line operations with any 32-bit coordinates, sizes and
// colours, drawn on a Picture and on plain references, compared pixel for pixel after every
// operation. Any difference traps.
//
// Input: a sequence of operations, each
//   kind byte (even: fill box, odd: line), four values (x, y, w, h or x1, y1, x2, y2), colour
// where a value is a selector byte followed by its payload (see ReadValue) and a colour is a
// selector byte, followed by four raw bytes when the selector is >= 0x80.
//
// Every operation costs time proportional to the picture, never to its coordinates: the
// Picture's own work is proportional to the visible pixels, ReferenceByDefinition steps over
// the picture's major axis only, the box reference over the rows and columns of the picture,
// and the whole walk runs only for lines of at most kMaxWalkSteps steps.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

#include "render/picture.h"
#include "testing/reference_raster.h"

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int kMaxOperations = 64;
constexpr int64_t kMaxWalkSteps = 4096;

// Reads the input front to back; past its end every byte reads as 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t Bytes(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | Byte();
        return v;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Values the clipping turns on: the picture's edges and the middle.
constexpr int32_t kEdges[] = {0,   1,   -1,  2,   -2,  319, 320, 321, 239, 240,
                              241, 638, 639, 640, 641, 478, 479, 480, 481, 1000};
constexpr int32_t kExtremes[] = {kMin, kMax, kMin + 1, kMax - 1, kMin / 2, kMax / 2};

// A selector byte chooses the kind of value, so that the extremes come up often:
//   0-2 near the picture, -192..831 (two bytes)   3 an edge of the picture (one byte)
//   4 an extreme (one byte)                        5 within 255 of an extreme (two bytes)
//   6 up to 2^23 either side of 0 (three bytes)    7 any 32-bit value (four bytes)
int32_t ReadValue(Input& in) {
    const uint8_t selector = in.Byte() % 8;
    switch (selector) {
        case 3:
            return kEdges[in.Byte() % std::size(kEdges)];
        case 4:
            return kExtremes[in.Byte() % std::size(kExtremes)];
        case 5: {
            const uint8_t side = in.Byte(), offset = in.Byte();
            return side & 1 ? kMin + offset : kMax - offset;
        }
        case 6:
            return static_cast<int32_t>(in.Bytes(3) << 8) >> 8;  // sign-extended 24 bits
        case 7:
            return static_cast<int32_t>(in.Bytes(4));
        default:
            return static_cast<int32_t>(in.Bytes(2) % 1024) - 192;
    }
}

constexpr Colour kColours[] = {kBlack, kWhite, kRed, 0x00FF00, 0xFF0000, 0xFF000000, 0xFFFFFFFF};

Colour ReadColour(Input& in) {
    const uint8_t selector = in.Byte();
    if (selector >= 0x80) return in.Bytes(4);
    return kColours[selector % std::size(kColours)];
}

struct Operation {
    bool line;
    int32_t a, b, c, d;
    Colour colour;
};

Operation ReadOperation(Input& in) {
    Operation op{};
    op.line = in.Byte() & 1;
    op.a = ReadValue(in);
    op.b = ReadValue(in);
    op.c = ReadValue(in);
    op.d = ReadValue(in);
    op.colour = ReadColour(in);
    return op;
}

// The box from its definition: every pixel with x <= px < x + w and y <= py < y + h.
// Kept apart and out of the coverage feedback: its 307200 comparisons per call tell the
// fuzzer nothing and would cost more than all the rest.
__attribute__((noinline, no_sanitize("coverage"))) void ReferenceFill(Reference& ref, int64_t x,
                                                                      int64_t y, int64_t w,
                                                                      int64_t h, Colour c) {
    const Pixel p = ToPixel(c);
    for (int64_t py = 0; py < Reference::kHeight; ++py) {
        if (py < y || py >= y + h) continue;
        for (int64_t px = 0; px < Reference::kWidth; ++px) {
            if (px >= x && px < x + w) ref.pixels[py * Reference::kWidth + px] = p;
        }
    }
}

int64_t Steps(const Operation& op) {
    const int64_t dx = int64_t{op.c} - op.a, dy = int64_t{op.d} - op.b;
    return std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
}

// The three pictures an input draws on, each on the heap on its own so that AddressSanitizer
// guards both its ends. Allocated once and reset for each input: allocating and filling 3.6 MB
// per input would cost more than most inputs' operations.
struct Pictures {
    std::unique_ptr<Picture> picture = std::make_unique<Picture>();
    Reference definition;  // lines from their equation
    Reference walk;        // short lines walked step by step, long ones as in `definition`

    void Reset() {
        static const Picture blank;
        *picture = blank;
        const size_t bytes = definition.pixels.size() * sizeof(Pixel);
        std::memcpy(definition.pixels.data(), blank.Data(), bytes);
        std::memcpy(walk.pixels.data(), blank.Data(), bytes);
    }
};

void Apply(Pictures& p, const Operation& op) {
    if (!op.line) {
        p.picture->FillBox(op.a, op.b, op.c, op.d, op.colour);
        ReferenceFill(p.definition, op.a, op.b, op.c, op.d, op.colour);
        ReferenceFill(p.walk, op.a, op.b, op.c, op.d, op.colour);
        return;
    }
    p.picture->Line(op.a, op.b, op.c, op.d, op.colour);
    ReferenceByDefinition(p.definition, op.a, op.b, op.c, op.d, op.colour);
    if (Steps(op) <= kMaxWalkSteps) {
        ReferenceWalk(p.walk, op.a, op.b, op.c, op.d, op.colour);
    } else {
        ReferenceByDefinition(p.walk, op.a, op.b, op.c, op.d, op.colour);
    }
}

// Index of the first pixel where the two differ, or -1.
int64_t FirstDifference(const Pixel* a, const Pixel* b) {
    constexpr int64_t n = Reference::kWidth * Reference::kHeight;
    if (std::memcmp(a, b, n * sizeof(Pixel)) == 0) return -1;
    int64_t i = 0;
    while (a[i] == b[i]) ++i;
    return i;
}

[[noreturn]] void Fail(const char* what, const Operation& op, int index, int64_t pixel) {
    std::fprintf(stderr,
                 "fuzz_surface: %s after operation %d: %s %d %d %d %d colour %08x, "
                 "first at pixel %lld,%lld\n",
                 what, index, op.line ? "line" : "fill", op.a, op.b, op.c, op.d, op.colour,
                 static_cast<long long>(pixel % Reference::kWidth),
                 static_cast<long long>(pixel / Reference::kWidth));
    __builtin_trap();
}

void Check(const Pictures& p, const Operation& op, int index) {
    const Pixel* def = p.definition.pixels.data();
    if (const int64_t at = FirstDifference(p.picture->Data(), def); at >= 0) {
        Fail("picture differs from the reference", op, index, at);
    }
    if (const int64_t at = FirstDifference(p.walk.pixels.data(), def); at >= 0) {
        Fail("the two references disagree", op, index, at);
    }
}

// Operations checked by this process, printed as it ends: libFuzzer's own figures count inputs.
uint64_t checkedOperations = 0;

void PrintTotals() {
    std::fprintf(stderr, "fuzz_surface: %llu operations checked\n",
                 static_cast<unsigned long long>(checkedOperations));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(PrintTotals);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    static Pictures& pictures = *new Pictures;
    pictures.Reset();
    for (int index = 0; index < kMaxOperations && !in.AtEnd(); ++index) {
        const Operation op = ReadOperation(in);
        Apply(pictures, op);
        Check(pictures, op, index);
        ++checkedOperations;
    }
    return 0;
}
