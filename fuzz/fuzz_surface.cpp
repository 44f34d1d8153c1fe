// Fuzz target: random fill-box and line operations with any 32-bit coordinates, sizes and
// colours, drawn on a Picture and on plain references that do every fill in full, compared
// pixel for pixel. Two screens receive only the damage of ScreenDamage and of TileDamage,
// clipped to the box the picture reports changed, as the X11 present puts them, whenever an
// operation asks for a present. Any difference traps.
//
// Input: a sequence of operations, each
//   kind byte (bit 0: line, else fill box; bit 1: present after it; bit 2: a line's second
//   end is its first, a one-pixel line),
//   four values (x, y, w, h or x1, y1, x2, y2), colour
// where a value is a selector byte followed by its payload (see ReadValue) and a colour is a
// selector byte, followed by four raw bytes when the selector is >= 0x80.
//
// After each operation only the rows it may touch are compared, with one row more either side
// (a write that wraps past a row's end lands there); a write before the picture leaves the
// heap block, one past it shows in the changed box, which must lie inside the picture. At the
// end of the input the whole pictures are compared once, and every drawn pixel is looked for in
// its band of the picture's DrawnBands. Every operation costs time proportional to the
// picture, never to its coordinates: the Picture's own work is proportional to the visible
// pixels, ReferenceByDefinition steps over the picture's major axis only, the box reference
// over the rows it covers, and the whole walk runs only for lines of at most MaxWalkSteps
// steps.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "app/screen_damage.h"
#include "render/picture.h"
#include "testing/reference_raster.h"

namespace {

constexpr int32_t Min = std::numeric_limits<int32_t>::min();
constexpr int32_t Max = std::numeric_limits<int32_t>::max();
constexpr int MaxOperations = 160;  // past Picture::Remembered
constexpr int64_t MaxWalkSteps = 4096;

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
constexpr int32_t Edges[] = {0,   1,   -1,  2,   -2,  319, 320, 321, 239, 240,
                             241, 638, 639, 640, 641, 478, 479, 480, 481, 1000};
constexpr int32_t Extremes[] = {Min, Max, Min + 1, Max - 1, Min / 2, Max / 2};

// A selector byte chooses the kind of value, so that the extremes come up often:
//   0-2 near the picture, -192..831 (two bytes)   3 an edge of the picture (one byte)
//   4 an extreme (one byte)                        5 within 255 of an extreme (two bytes)
//   6 up to 2^23 either side of 0 (three bytes)    7 any 32-bit value (four bytes)
int32_t ReadValue(Input& in) {
    const uint8_t selector = in.Byte() % 8;
    switch (selector) {
        case 3:
            return Edges[in.Byte() % std::size(Edges)];
        case 4:
            return Extremes[in.Byte() % std::size(Extremes)];
        case 5: {
            const uint8_t side = in.Byte(), offset = in.Byte();
            return side & 1 ? Min + offset : Max - offset;
        }
        case 6:
            return static_cast<int32_t>(in.Bytes(3) << 8) >> 8;  // sign-extended 24 bits
        case 7:
            return static_cast<int32_t>(in.Bytes(4));
        default:
            return static_cast<int32_t>(in.Bytes(2) % 1024) - 192;
    }
}

constexpr Colour Colours[] = {Black, White, Red, 0x00FF00, 0xFF0000, 0xFF000000, 0xFFFFFFFF};

Colour ReadColour(Input& in) {
    const uint8_t selector = in.Byte();
    if (selector >= 0x80) return in.Bytes(4);
    return Colours[selector % std::size(Colours)];
}

struct Operation {
    bool line, present;
    int32_t a, b, c, d;
    Colour colour;
};

Operation ReadOperation(Input& in) {
    Operation op{};
    const uint8_t kind = in.Byte();
    op.line = kind & 1;
    op.present = kind & 2;
    op.a = ReadValue(in);
    op.b = ReadValue(in);
    op.c = ReadValue(in);
    op.d = ReadValue(in);
    op.colour = ReadColour(in);
    if (op.line && (kind & 4) != 0) op.c = op.a, op.d = op.b;
    return op;
}

// Rows first <= row < end of the picture.
struct Rows {
    int64_t first = 0, end = 0;

    Rows Union(const Rows& o) const {
        if (first >= end) return o;
        if (o.first >= o.end) return *this;
        return {std::min(first, o.first), std::max(end, o.end)};
    }
};

Rows Clip(int64_t first, int64_t end) {
    const Rows rows{std::max<int64_t>(first, 0), std::min<int64_t>(end, Reference::UnscaledHeight)};
    return rows.first < rows.end ? rows : Rows{};
}

// The rows an operation may set, and one more either side.
Rows RowsNear(const Operation& op) {
    if (!op.line) {
        if (op.c <= 0 || op.d <= 0) return {};
        return Clip(int64_t{op.b} - 1, int64_t{op.b} + op.d + 1);
    }
    return Clip(int64_t{std::min(op.b, op.d)} - 1, int64_t{std::max(op.b, op.d)} + 2);
}

// The box from its definition: every pixel with x <= px < x + w and y <= py < y + h.
// Kept apart and out of the coverage feedback and AddressSanitizer's checks (its indices are
// in range by construction): its comparisons tell the fuzzer nothing and would cost the most.
__attribute__((noinline, no_sanitize("coverage", "address"))) void ReferenceFill(
    Reference& ref, int64_t x, int64_t y, int64_t w, int64_t h, Colour c) {
    const Pixel p = ToPixel(c);
    Pixel* pixels = ref.pixels.data();
    for (int64_t py = 0; py < Reference::UnscaledHeight; ++py) {
        if (py < y || py >= y + h) continue;
        for (int64_t px = 0; px < Reference::UnscaledWidth; ++px) {
            if (px >= x && px < x + w) pixels[py * Reference::UnscaledWidth + px] = p;
        }
    }
}

int64_t Steps(const Operation& op) {
    const int64_t dx = int64_t{op.c} - op.a, dy = int64_t{op.d} - op.b;
    return std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
}

// The pictures an input draws on, each on the heap on its own so that AddressSanitizer guards
// both its ends. Allocated once and reset for each input, the references only over the rows
// the last input touched.
struct Pictures {
    std::unique_ptr<Picture> picture = std::make_unique<Picture>();
    Reference definition;  // lines from their equation
    Reference walk;        // short lines walked step by step, long ones as in `definition`
    Reference screen;      // what was presented of `picture`, in bands
    ScreenDamage damage;   // of `screen`
    Reference tiled;       // the same, in tiles
    TileDamage tiles;      // of `tiled`
    Rows touched{0, Reference::UnscaledHeight};

    void Reset() {
        static const Picture blank;
        *picture = blank;
        damage.Forget();
        tiles.Forget();
        for (Reference* ref : {&definition, &walk}) {
            std::memcpy(&ref->pixels[touched.first * Reference::UnscaledWidth],
                        blank.Data() + touched.first * Reference::UnscaledWidth,
                        (touched.end - touched.first) * Reference::UnscaledWidth * sizeof(Pixel));
        }
        // Whatever the picture reported, right or wrong, may have reached the screen.
        for (Reference* ref : {&screen, &tiled})
            std::memcpy(ref->pixels.data(), blank.Data(), ref->pixels.size() * sizeof(Pixel));
        touched = {};
    }
};

bool Inside(const PixelBox& box) {
    return box.Empty() || (box.left >= 0 && box.top >= 0 && box.right <= Picture::UnscaledWidth &&
                           box.bottom <= Picture::UnscaledHeight);
}

[[noreturn]] void Fail(const char* what, const Operation& op, int index, int64_t pixel) {
    std::fprintf(stderr,
                 "fuzz_surface: %s after operation %d: %s %d %d %d %d colour %08x, "
                 "first at pixel %lld,%lld\n",
                 what, index, op.line ? "line" : "fill", op.a, op.b, op.c, op.d, op.colour,
                 static_cast<long long>(pixel % Reference::UnscaledWidth),
                 static_cast<long long>(pixel / Reference::UnscaledWidth));
    __builtin_trap();
}

// Copies the damage, clipped to the box the picture reports changed, to the screen.
template <typename Damage>
void PresentTo(Reference& screen, Damage& damage, const Picture& picture, const PixelBox& box) {
    static std::vector<PixelBox>& boxes = *new std::vector<PixelBox>;
    damage.Damage(picture, boxes);
    for (const PixelBox& d : boxes) {
        if (!Inside(d)) Fail("a damage box leaves the picture", {}, 0, 0);
        const int32_t left = std::max(d.left, box.left), right = std::min(d.right, box.right);
        for (int32_t y = std::max(d.top, box.top);
             left < right && y < std::min(d.bottom, box.bottom); ++y) {
            std::memcpy(&screen.pixels[y * Reference::UnscaledWidth + left],
                        picture.Data() + y * Picture::UnscaledWidth + left,
                        (right - left) * sizeof(Pixel));
        }
    }
    damage.Shown();
}

void Present(Pictures& p) {
    const PixelBox box = p.picture->TakeChanges();
    if (!Inside(box)) return;  // Check reports it
    PresentTo(p.screen, p.damage, *p.picture, box);
    PresentTo(p.tiled, p.tiles, *p.picture, box);
}

void Apply(Pictures& p, const Operation& op) {
    p.touched = p.touched.Union(RowsNear(op));
    if (!op.line) {
        p.picture->FillBox(op.a, op.b, op.c, op.d, op.colour);
        ReferenceFill(p.definition, op.a, op.b, op.c, op.d, op.colour);
        // Both references agree before and fill boxes alike: one fill is copied to the other.
        const Rows rows = RowsNear(op);
        std::memcpy(&p.walk.pixels[rows.first * Reference::UnscaledWidth],
                    &p.definition.pixels[rows.first * Reference::UnscaledWidth],
                    (rows.end - rows.first) * Reference::UnscaledWidth * sizeof(Pixel));
        return;
    }
    p.picture->Line(op.a, op.b, op.c, op.d, op.colour);
    ReferenceByDefinition(p.definition, op.a, op.b, op.c, op.d, op.colour);
    if (Steps(op) <= MaxWalkSteps) {
        ReferenceWalk(p.walk, op.a, op.b, op.c, op.d, op.colour);
    } else {
        ReferenceByDefinition(p.walk, op.a, op.b, op.c, op.d, op.colour);
    }
}

// Index of the first pixel of `rows` where the two differ, or -1.
int64_t FirstDifference(const Pixel* a, const Pixel* b, Rows rows) {
    const int64_t from = rows.first * Reference::UnscaledWidth,
                  to = rows.end * Reference::UnscaledWidth;
    if (from >= to || std::memcmp(a + from, b + from, (to - from) * sizeof(Pixel)) == 0) return -1;
    int64_t i = from;
    while (a[i] == b[i]) ++i;
    return i;
}

void Check(const Pictures& p, const Operation& op, int index, Rows rows) {
    const Pixel* def = p.definition.pixels.data();
    if (const int64_t at = FirstDifference(p.picture->Data(), def, rows); at >= 0) {
        Fail("picture differs from the reference", op, index, at);
    }
    if (const int64_t at = FirstDifference(p.walk.pixels.data(), def, rows); at >= 0) {
        Fail("the two references disagree", op, index, at);
    }
    if (!Inside(p.picture->Changed())) Fail("the changed box leaves the picture", op, index, 0);
}

// Every pixel of another colour than the ground lies in its band of DrawnBands, which lie in
// the picture.
void CheckBands(const Pictures& p, const Operation& op, int index) {
    static std::vector<PixelBox>& bands = *new std::vector<PixelBox>;
    DrawnBands(*p.picture, BandRows, bands);
    for (const PixelBox& b : bands) {
        if (!Inside(b)) Fail("a band leaves the picture", op, index, 0);
    }
    // Rows of the ground colour to compare with (memcmp, which the sanitizers check at full
    // speed).
    static std::vector<Pixel>& ground = *new std::vector<Pixel>(Reference::UnscaledWidth);
    std::fill(ground.begin(), ground.end(), p.picture->Ground());
    for (int32_t y = 0; y < Reference::UnscaledHeight; ++y) {
        const PixelBox& b = bands[std::size_t(y / BandRows)];
        // The band's columns in the row, none where it is empty.
        const int32_t left = b.Empty() ? Reference::UnscaledWidth : b.left;
        const int32_t right = b.Empty() ? Reference::UnscaledWidth : b.right;
        const Pixel* row = p.picture->Data() + std::size_t(y) * Reference::UnscaledWidth;
        if (std::memcmp(row, ground.data(), std::size_t(left) * sizeof(Pixel)) != 0 ||
            std::memcmp(row + right, ground.data(),
                        std::size_t(Reference::UnscaledWidth - right) * sizeof(Pixel)) != 0)
            Fail("a drawn pixel lies outside its band", op, index,
                 int64_t{y} * Reference::UnscaledWidth);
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
    Operation op{};
    int index = 0;
    for (; index < MaxOperations && !in.AtEnd(); ++index) {
        op = ReadOperation(in);
        Apply(pictures, op);
        Check(pictures, op, index, RowsNear(op));
        if (op.present) {
            Present(pictures);
            for (const Reference* screen : {&pictures.screen, &pictures.tiled}) {
                if (const int64_t at = FirstDifference(screen->pixels.data(),
                                                       pictures.picture->Data(), RowsNear(op));
                    at >= 0) {
                    Fail("a changed pixel was not presented", op, index, at);
                }
            }
        }
        ++checkedOperations;
    }
    const Rows all{0, Reference::UnscaledHeight};
    Check(pictures, op, index, all);
    CheckBands(pictures, op, index);
    Present(pictures);
    for (const Reference* screen : {&pictures.screen, &pictures.tiled}) {
        if (const int64_t at =
                FirstDifference(screen->pixels.data(), pictures.definition.pixels.data(), all);
            at >= 0) {
            Fail("a changed pixel was never presented", op, index, at);
        }
    }
    return 0;
}
