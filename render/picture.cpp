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

// The steps lo..hi of a walk that lie inside the picture, the minor offset at step lo and the
// remainder of its division (the error term the walk carries on); none when no step does.
struct ClippedSteps {
    bool any = false;
    int64_t lo = 0, hi = 0, minor = 0, rest = 0;
};

ClippedSteps ClipWalk(const Walk& w, int64_t majSize, int64_t minSize) {
    auto inside = [](int64_t v, int64_t size) { return v >= 0 && v < size; };
    // A walk inside the picture from end to end, the usual case, needs no clipping nor any
    // division: it starts at minor offset 0 with the remainder dmaj - bias (< 2 dmaj).
    if (inside(w.majStart, majSize) && inside(w.majStart + w.majStep * w.dmaj, majSize) &&
        inside(w.minStart, minSize) && inside(w.minStart + w.minStep * w.dmin, minSize))
        return {true, 0, w.dmaj, 0, w.dmaj - w.bias};
    const StepRange maj = OffsetsInside(w.majStart, w.majStep, majSize);
    const StepRange mnr = OffsetsInside(w.minStart, w.minStep, minSize);
    int64_t lo = std::max<int64_t>(maj.lo, 0), hi = std::min(maj.hi, w.dmaj);
    if (lo > hi || mnr.Empty()) return {};
    lo = FirstReaching(w, lo, hi, std::max<int64_t>(mnr.lo, 0));
    hi = LastWithin(w, lo, hi, mnr.hi);
    if (lo > hi) return {};
    const Int128 first = w.Numerator(lo);
    const Int128 twoMaj = Int128{2} * w.dmaj;
    return {true, lo, hi, static_cast<int64_t>(first / twoMaj),
            static_cast<int64_t>(first % twoMaj)};
}

// Sets the pixels of the walk's steps s.lo..s.hi, `at` the first of them; the strides are the
// pixel distances of one step along each axis. Returns the minor offset of step s.hi.
int64_t PlotSteps(Pixel* at, std::ptrdiff_t majStride, std::ptrdiff_t minStride, const Walk& w,
                  const ClippedSteps& s, Pixel p) {
    const int64_t twoMaj = 2 * w.dmaj, twoMin = 2 * w.dmin;
    int64_t rest = s.rest, minor = s.minor;
    for (int64_t n = s.hi - s.lo;; --n) {
        *at = p;
        if (n == 0) return minor;
        at += majStride;
        rest += twoMin;
        if (rest >= twoMaj) {
            rest -= twoMaj;
            at += minStride;
            ++minor;
        }
    }
}

int64_t Sign(int64_t v) {
    return (v > 0) - (v < 0);
}

// The box holding two pixels of the picture.
PixelBox BoxOf(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    return {static_cast<int32_t>(std::min(x1, x2)), static_cast<int32_t>(std::min(y1, y2)),
            static_cast<int32_t>(std::max(x1, x2) + 1), static_cast<int32_t>(std::max(y1, y2) + 1)};
}

}  // namespace

PixelBox PixelBox::Union(const PixelBox& other) const {
    if (Empty()) return other;
    if (other.Empty()) return *this;
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
}

void Picture::FillBox(int32_t x, int32_t y, int32_t width, int32_t height, Colour colour) {
    const Pixel p = ToPixel(colour);
    if (x <= 0 && y <= 0 && int64_t{x} + width >= kWidth && int64_t{y} + height >= kHeight) {
        if (p == ground_) {
            changed_ = changed_.Union(Unfill());
        } else {
            pixels_.fill(p);
            changed_ = kWhole;
            ground_ = p;
        }
        drawnCount_ = 0;
        drawnBox_ = {};
        return;
    }
    Remember({false, x, y, width, height}, Fill(x, y, width, height, p));
}

void Picture::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour) {
    Remember({true, x1, y1, x2, y2}, Walk(x1, y1, x2, y2, ToPixel(colour)));
}

void Picture::Remember(const Drawn& drawn, const PixelBox& box) {
    if (box.Empty()) return;
    changed_ = changed_.Union(box);
    drawnBox_ = drawnBox_.Union(box);
    if (drawnCount_ < kRemembered) drawn_[drawnCount_] = drawn;
    if (drawnCount_ <= kRemembered) ++drawnCount_;
}

PixelBox Picture::Unfill() {
    if (drawnCount_ > kRemembered) {
        return Fill(drawnBox_.left, drawnBox_.top, drawnBox_.right - drawnBox_.left,
                    drawnBox_.bottom - drawnBox_.top, ground_);
    }
    for (int32_t i = 0; i < drawnCount_; ++i) {
        const Drawn& d = drawn_[i];
        d.line ? Walk(d.a, d.b, d.c, d.d, ground_) : Fill(d.a, d.b, d.c, d.d, ground_);
    }
    return drawnBox_;
}

PixelBox Picture::Fill(int32_t x, int32_t y, int32_t width, int32_t height, Pixel p) {
    if (width <= 0 || height <= 0) return {};
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + width, kWidth);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + height, kHeight);
    if (left >= right || top >= bottom) return {};
    for (int64_t row = top; row < bottom; ++row) {
        Pixel* line = &pixels_[row * kWidth];
        std::fill(line + left, line + right, p);
    }
    return BoxOf(left, top, right - 1, bottom - 1);
}

PixelBox Picture::Walk(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Pixel p) {
    const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    if (adx == 0 && ady == 0) {
        if (x1 < 0 || x1 >= kWidth || y1 < 0 || y1 >= kHeight) return {};
        pixels_[y1 * kWidth + x1] = p;
        return BoxOf(x1, y1, x1, y1);
    }
    const bool alongX = adx >= ady;
    const ::Walk w = alongX ? ::Walk{x1, y1, Sign(dx), Sign(dy), adx, ady, dy > 0 ? 1 : 0}
                            : ::Walk{y1, x1, Sign(dy), Sign(dx), ady, adx, dx > 0 ? 1 : 0};
    const ClippedSteps s = alongX ? ClipWalk(w, kWidth, kHeight) : ClipWalk(w, kHeight, kWidth);
    if (!s.any) return {};
    const std::ptrdiff_t majUnit = alongX ? 1 : kWidth, minUnit = alongX ? kWidth : 1;
    const int64_t maj1 = w.majStart + w.majStep * s.lo, min1 = w.minStart + w.minStep * s.minor;
    const int64_t lastMinor = PlotSteps(&pixels_[std::size_t(maj1 * majUnit + min1 * minUnit)],
                                        w.majStep * majUnit, w.minStep * minUnit, w, s, p);
    const int64_t maj2 = w.majStart + w.majStep * s.hi, min2 = w.minStart + w.minStep * lastMinor;
    return alongX ? BoxOf(maj1, min1, maj2, min2) : BoxOf(min1, maj1, min2, maj2);
}
