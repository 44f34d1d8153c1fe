#include "render/picture.h"

#include <algorithm>

namespace {

__extension__ typedef __int128 Int128;

// One axis of a Bresenham walk: the major axis advances one pixel a step, the minor axis
// follows k(i) = floor((2 i dmin + dmaj - bias) / (2 dmaj)) pixels behind it. bias is 1 when
// the minor axis runs toward larger values, so ties fall to the smaller minor coordinate
// either way round.
struct Walk {
    int64_t majStart, minStart;  // first pixel
    int64_t majStep, minStep;    // +1 or -1 (minStep 0 when dmin is 0)
    int64_t dmaj, dmin;          // dmaj >= dmin >= 0, dmaj >= 1
    int64_t bias;

    Int128 Numerator(int64_t i) const { return Int128{2} * i * dmin + dmaj - bias; }
    int64_t MinorOffset(int64_t i) const {
        return static_cast<int64_t>(Numerator(i) / (Int128{2} * dmaj));
    }
};

// The step range [lo, hi] of a walk's pixels whose coordinate start + step * j is in [0, size),
// where j is the step index itself (major axis) or the minor offset (minor axis, monotone in i).
struct StepRange {
    int64_t lo, hi;
    bool Empty() const { return lo > hi; }
};

// The offsets j >= 0 for which start + step * j lies in [0, size).
StepRange OffsetsInside(int64_t start, int64_t step, int64_t size) {
    if (step > 0) return {-start, size - 1 - start};
    if (step < 0) return {start - (size - 1), start};
    return start >= 0 && start < size ? StepRange{INT64_MIN, INT64_MAX} : StepRange{1, 0};
}

// Smallest i in [lo, hi] with k(i) >= target, or hi + 1.
int64_t FirstReaching(const Walk& w, int64_t lo, int64_t hi, int64_t target) {
    while (lo <= hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (w.MinorOffset(mid) >= target)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return lo;
}

// Largest i in [lo, hi] with k(i) <= target, or lo - 1.
int64_t LastWithin(const Walk& w, int64_t lo, int64_t hi, int64_t target) {
    while (lo <= hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (w.MinorOffset(mid) <= target)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return hi;
}

// Calls plot(major, minor) for every pixel of the walk inside majSize x minSize, in walk order.
template <typename Plot>
void ClippedWalk(const Walk& w, int64_t majSize, int64_t minSize, Plot plot) {
    const StepRange maj = OffsetsInside(w.majStart, w.majStep, majSize);
    const StepRange mnr = OffsetsInside(w.minStart, w.minStep, minSize);
    int64_t lo = std::max<int64_t>(maj.lo, 0), hi = std::min(maj.hi, w.dmaj);
    if (lo > hi || mnr.Empty()) return;
    lo = FirstReaching(w, lo, hi, std::max<int64_t>(mnr.lo, 0));
    hi = LastWithin(w, lo, hi, mnr.hi);
    if (lo > hi) return;

    const Int128 first = w.Numerator(lo);
    const int64_t twoMaj = 2 * w.dmaj, twoMin = 2 * w.dmin;
    int64_t minor = static_cast<int64_t>(first / twoMaj);
    int64_t rest = static_cast<int64_t>(first % twoMaj);
    int64_t major = w.majStart + w.majStep * lo;
    int64_t mnrPos = w.minStart + w.minStep * minor;
    for (int64_t i = lo;; ++i) {
        plot(major, mnrPos);
        if (i == hi) break;
        major += w.majStep;
        rest += twoMin;
        if (rest >= twoMaj) {
            rest -= twoMaj;
            mnrPos += w.minStep;
        }
    }
}

int64_t Sign(int64_t v) {
    return (v > 0) - (v < 0);
}

}  // namespace

void Picture::FillBox(int32_t x, int32_t y, int32_t width, int32_t height, Colour colour) {
    if (width <= 0 || height <= 0) return;
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + width, kWidth);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + height, kHeight);
    if (left >= right || top >= bottom) return;
    const Pixel p = ToPixel(colour);
    for (int64_t row = top; row < bottom; ++row) {
        Pixel* line = &pixels_[row * kWidth];
        std::fill(line + left, line + right, p);
    }
}

void Picture::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour) {
    const Pixel p = ToPixel(colour);
    const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    if (adx == 0 && ady == 0) {
        if (x1 >= 0 && x1 < kWidth && y1 >= 0 && y1 < kHeight) pixels_[y1 * kWidth + x1] = p;
        return;
    }
    if (adx >= ady) {
        const Walk w{x1, y1, Sign(dx), Sign(dy), adx, ady, dy > 0 ? 1 : 0};
        ClippedWalk(w, kWidth, kHeight, [&](int64_t x, int64_t y) { pixels_[y * kWidth + x] = p; });
    } else {
        const Walk w{y1, x1, Sign(dy), Sign(dx), ady, adx, dx > 0 ? 1 : 0};
        ClippedWalk(w, kHeight, kWidth, [&](int64_t y, int64_t x) { pixels_[y * kWidth + x] = p; });
    }
}
