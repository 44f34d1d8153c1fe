// Fuzz target: random angle states, as the sliders set them, each followed by a random number
// of animation steps, every step drawn through a surface that checks what the renderer asks
// of it. Any broken promise traps.
//
// Input: up to MaxRuns runs of seven bytes each: ax, ay, az (two bytes each, taken modulo 361,
// so 0..360) and a step count (one byte, 1 + byte % MaxStepsPerRun).
//
// After every step: no coordinate of RotatedVertices or FaceCentres is NaN or infinite, slot 0
// stays at the origin, the angles lie in 0..359 and advanced by 2, 1 and 3. Each picture is
// begun, filled black over the whole canvas first, then holds at most 60 white lines (whole
// triangles) followed by at most 60 red ones (whole pentagons), every end point within the
// model's reach of the centre, and is ended once. The same step drawn straight on a Picture
// gives the same pixels as the recorded operations replayed on another.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"

namespace {

constexpr int MaxRuns = 8;
constexpr int MaxStepsPerRun = 16;
constexpr int MaxLinesPerColour = 60;
// No vertex is farther than sqrt(5)/2 from the origin and projection truncates toward the
// centre, so every end point lies within sqrt(5)/2 * 200 = sqrt(50000) pixels of (320, 240).
constexpr int64_t MaxSquaredReach = 50000;

[[noreturn]] void Fail(const char* what, const AngleState& angles) {
    std::fprintf(stderr, "fuzz_frame: %s (angles before the step %d,%d,%d)\n", what, angles.ax,
                 angles.ay, angles.az);
    __builtin_trap();
}

struct Operation {
    bool line;
    int32_t a, b, c, d;
    Colour colour;
};

// Records one picture's operations and the order of the calls around them.
class RecordingSurface final : public DrawSurface {
public:
    bool BeginDrawing() override {
        ++begun;
        return true;
    }
    void FillBox(int32_t x, int32_t y, int32_t w, int32_t h, Colour c) override {
        ops.push_back({false, x, y, w, h, c});
    }
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour c) override {
        ops.push_back({true, x1, y1, x2, y2, c});
    }
    void EndDrawing() override { ++ended; }

    int begun = 0, ended = 0;
    std::vector<Operation> ops;
};

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool WithinReach(int32_t x, int32_t y) {
    const int64_t dx = int64_t{x} - 320, dy = int64_t{y} - 240;
    return dx * dx + dy * dy <= MaxSquaredReach;
}

void CheckState(const Solid& solid, const AngleState& before) {
    const AngleState& a = solid.Angles;
    if (a.ax != (before.ax + 2) % 360 || a.ay != (before.ay + 1) % 360 ||
        a.az != (before.az + 3) % 360) {
        Fail("angles did not advance by 2, 1, 3 modulo 360", before);
    }
    for (int i = 1; i <= 12; ++i) {
        if (!Finite(solid.RotatedVertices[i])) Fail("a rotated vertex is not finite", before);
    }
    for (const Vec3& c : solid.FaceCentres) {
        if (!Finite(c)) Fail("a face centre is not finite", before);
    }
    const Vec3& origin = solid.RotatedVertices[0];
    if (origin.x != 0.0f || origin.y != 0.0f || origin.z != 0.0f) {
        Fail("slot 0 of RotatedVertices was written", before);
    }
}

void CheckTrace(const RecordingSurface& s, const AngleState& before) {
    if (s.begun != 1 || s.ended != 1) Fail("not begun and ended exactly once", before);
    if (s.ops.empty() || s.ops[0].line || s.ops[0].a != 0 || s.ops[0].b != 0 ||
        s.ops[0].c != PictureWidth || s.ops[0].d != PictureHeight || s.ops[0].colour != Black) {
        Fail("the picture does not start with a black fill of the whole canvas", before);
    }
    int white = 0, red = 0;
    for (size_t i = 1; i < s.ops.size(); ++i) {
        const Operation& op = s.ops[i];
        if (!op.line) Fail("a second fill", before);
        if (!WithinReach(op.a, op.b) || !WithinReach(op.c, op.d)) {
            Fail("a line end lies beyond the model's reach", before);
        }
        if (op.colour == White && red == 0) {
            ++white;
        } else if (op.colour == Red) {
            ++red;
        } else {
            Fail("a line neither white before the red ones nor red", before);
        }
    }
    if (white > MaxLinesPerColour || red > MaxLinesPerColour) Fail("too many lines", before);
    if (white % 3 != 0 || red % 5 != 0) Fail("a face drawn in part", before);
}

void Replay(const RecordingSurface& s, Picture& picture) {
    for (const Operation& op : s.ops) {
        if (op.line) {
            picture.Line(op.a, op.b, op.c, op.d, op.colour);
        } else {
            picture.FillBox(op.a, op.b, op.c, op.d, op.colour);
        }
    }
}

// One step drawn twice, through the recorder and straight on a picture, from the same state.
void StepAndCheck(Solid& solid, Picture& direct, Picture& replayed) {
    const AngleState before = solid.Angles;
    RotateStep(solid);
    CheckState(solid, before);
    RecordingSurface recorder;
    DrawFrame(solid, recorder);
    CheckTrace(recorder, before);
    DrawFrame(solid, direct);
    Replay(recorder, replayed);
    const size_t bytes = sizeof(Pixel) * PictureWidth * PictureHeight;
    if (std::memcmp(direct.Data(), replayed.Data(), bytes) != 0) {
        Fail("the recorded operations draw other pixels", before);
    }
}

// Frames checked by this process, printed as it ends: libFuzzer's own figures count inputs.
uint64_t checkedFrames = 0;

void PrintTotals() {
    std::fprintf(stderr, "fuzz_frame: %llu frames checked\n",
                 static_cast<unsigned long long>(checkedFrames));
}

int32_t ReadAngle(const uint8_t* p) {
    return (p[0] << 8 | p[1]) % 361;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(PrintTotals);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Solid solid;
    // Each on the heap on its own, so that AddressSanitizer guards both its ends; allocated once.
    static Picture& direct = *new Picture;
    static Picture& replayed = *new Picture;
    constexpr size_t RunBytes = 7;
    for (int run = 0; run < MaxRuns && size >= RunBytes; ++run, data += RunBytes) {
        size -= RunBytes;
        solid.Angles = {ReadAngle(data), ReadAngle(data + 2), ReadAngle(data + 4)};
        const int steps = 1 + data[6] % MaxStepsPerRun;
        for (int i = 0; i < steps; ++i) StepAndCheck(solid, direct, replayed);
        checkedFrames += steps;
    }
    return 0;
}
