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

// The first and last pixels a clipped walk sets, as (major, minor); none when it sets none.
struct WalkEnds {
    bool any = false;
    int64_t maj1 = 0, min1 = 0, maj2 = 0, min2 = 0;
};

// Calls plot(major, minor) for every pixel of the walk inside majSize x minSize, in walk order.
template <typename Plot>
WalkEnds ClippedWalk(const Walk& w, int64_t majSize, int64_t minSize, Plot plot) {
    auto inside = [](int64_t v, int64_t size) { return v >= 0 && v < size; };
    int64_t lo = 0, hi = w.dmaj;
    // A walk inside the picture from end to end, the usual case, needs no clipping: it ends
    // at minor offset dmin.
    if (!inside(w.majStart, majSize) || !inside(w.majStart + w.majStep * w.dmaj, majSize) ||
        !inside(w.minStart, minSize) || !inside(w.minStart + w.minStep * w.dmin, minSize)) {
        const StepRange maj = OffsetsInside(w.majStart, w.majStep, majSize);
        const StepRange mnr = OffsetsInside(w.minStart, w.minStep, minSize);
        lo = std::max<int64_t>(maj.lo, 0), hi = std::min(maj.hi, w.dmaj);
        if (lo > hi || mnr.Empty()) return {};
        lo = FirstReaching(w, lo, hi, std::max<int64_t>(mnr.lo, 0));
        hi = LastWithin(w, lo, hi, mnr.hi);
        if (lo > hi) return {};
    }
    const WalkEnds ends{true, w.majStart + w.majStep * lo,
                        w.minStart + w.minStep * w.MinorOffset(lo), w.majStart + w.majStep * hi,
                        w.minStart + w.minStep * w.MinorOffset(hi)};

    const Int128 first = w.Numerator(lo);
    const int64_t twoMaj = 2 * w.dmaj, twoMin = 2 * w.dmin;
    int64_t minor = static_cast<int64_t>(first / twoMaj);
    int64_t rest = static_cast<int64_t>(first % twoMaj);
    int64_t major = w.majStart + w.majStep * lo;
    int64_t mnrPos = w.minStart + w.minStep * minor;
    for (int64_t i = lo;; ++i) {
        plot(major, mnrPos);
        if (i == hi) return ends;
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
    if (adx >= ady) {
        const ::Walk w{x1, y1, Sign(dx), Sign(dy), adx, ady, dy > 0 ? 1 : 0};
        const WalkEnds e = ClippedWalk(w, kWidth, kHeight,
                                       [&](int64_t x, int64_t y) { pixels_[y * kWidth + x] = p; });
        return e.any ? BoxOf(e.maj1, e.min1, e.maj2, e.min2) : PixelBox{};
    }
    const ::Walk w{y1, x1, Sign(dy), Sign(dx), ady, adx, dx > 0 ? 1 : 0};
    const WalkEnds e =
        ClippedWalk(w, kHeight, kWidth, [&](int64_t y, int64_t x) { pixels_[y * kWidth + x] = p; });
    return e.any ? BoxOf(e.min1, e.maj1, e.min2, e.maj2) : PixelBox{};
}
