#include "render/picture.h"

#include <algorithm>
#include <array>
#include <type_traits>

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

// The step range [lo, hi] of a walk's pixels whose coordinate start + step * j is in [low, high),
// where j is the step index itself (major axis) or the minor offset (minor axis, monotone in i).
struct StepRange {
    int64_t lo, hi;
    bool Empty() const { return lo > hi; }
};

// The offsets j for which start + step * j lies in [low, high).
StepRange OffsetsInside(int64_t start, int64_t step, int64_t low, int64_t high) {
    if (step > 0) return {low - start, high - 1 - start};
    if (step < 0) return {start - (high - 1), start - low};
    return start >= low && start < high ? StepRange{INT64_MIN, INT64_MAX} : StepRange{1, 0};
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

// The minor coordinates a walk may take lie in [minLow, minHigh); the major ones in
// [0, majSize).
ClippedSteps ClipWalk(const Walk& w, int64_t majSize, int64_t minLow, int64_t minHigh) {
    auto inside = [](int64_t v, int64_t low, int64_t high) { return v >= low && v < high; };
    // A walk inside the picture from end to end, the usual case, needs no clipping nor any
    // division: it starts at minor offset 0 with the remainder dmaj - bias (< 2 dmaj).
    if (inside(w.majStart, 0, majSize) && inside(w.majStart + w.majStep * w.dmaj, 0, majSize) &&
        inside(w.minStart, minLow, minHigh) &&
        inside(w.minStart + w.minStep * w.dmin, minLow, minHigh))
        return {true, 0, w.dmaj, 0, w.dmaj - w.bias};
    const StepRange maj = OffsetsInside(w.majStart, w.majStep, 0, majSize);
    const StepRange mnr = OffsetsInside(w.minStart, w.minStep, minLow, minHigh);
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

// Plots the walk's steps s.lo..s.hi, `at` the first of them, with plot(at); the strides are
// the pixel distances of one step along each axis. Returns the minor offset of step s.hi.
template <typename Plot>
int64_t PlotSteps(Pixel* at, std::ptrdiff_t majStride, std::ptrdiff_t minStride, const Walk& w,
                  const ClippedSteps& s, Plot plot) {
    const int64_t twoMaj = 2 * w.dmaj, twoMin = 2 * w.dmin;
    int64_t rest = s.rest, minor = s.minor;
    for (int64_t n = s.hi - s.lo;; --n) {
        plot(at);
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

// Sets the block of k x k pixels whose top left is `at`, in rows `row` pixels apart; k is
// KnownSize where that is not 0, so that the loops of the usual sizes unroll.
template <int64_t KnownSize>
void SetBlock(Pixel* at, int64_t k, std::ptrdiff_t row, Pixel p) {
    const int64_t size = KnownSize != 0 ? KnownSize : k;
    for (int64_t r = 0; r < size; ++r, at += row)
        for (int64_t c = 0; c < size; ++c) at[c] = p;
}

// A line `width` device pixels wide: at each step of its walk, the run of `width` pixels
// across it centred on the walk's pixel, clipped to [0, minSize) on the minor axis. An even
// run's extra pixel lies on the side of the true line, toward larger coordinates where the line
// passes through the pixel's centre.
struct Runs {
    Pixel* pixels;
    std::ptrdiff_t majUnit, minUnit;  // pixel distances of one coordinate along each axis
    int64_t minSize;
    int64_t width;
};

// Sets the runs of steps s.lo..s.hi of a walk whose major coordinates all lie inside the
// picture; with ClipMinor false their minor ones must too.
template <bool ClipMinor>
void PlotRuns(const Runs& r, const Walk& w, const ClippedSteps& s, Pixel p) {
    const int64_t twoMaj = 2 * w.dmaj, twoMin = 2 * w.dmin;
    const int64_t half = r.width / 2, even = 1 - r.width % 2;
    int64_t rest = s.rest;
    Pixel* line = r.pixels + (w.majStart + w.majStep * s.lo) * r.majUnit;  // at minor 0
    const std::ptrdiff_t majStride = w.majStep * r.majUnit;
    int64_t centre = w.minStart + w.minStep * s.minor;
    for (int64_t n = s.hi - s.lo;; --n) {
        // Whether the true line lies on the larger side of the pixel's centre (or through it):
        // the error term says how far beyond the pixel it passes in the walk's direction.
        const int64_t beyond = rest - w.dmaj + w.bias;
        const int64_t larger = w.minStep * beyond >= 0;
        int64_t low = centre - half + (even & larger), count = r.width;
        if constexpr (ClipMinor) {
            const int64_t high = std::min(low + count, r.minSize);
            low = std::max<int64_t>(low, 0);
            count = high - low;
        }
        Pixel* at = line + low * r.minUnit;
        for (int64_t m = 0; m < count; ++m, at += r.minUnit) *at = p;
        if (n == 0) return;
        line += majStride;
        rest += twoMin;
        if (rest >= twoMaj) {
            rest -= twoMaj;
            centre += w.minStep;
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

Picture::Picture(PictureScale scale)
    : scale_(scale),
      width_(scale.Width()),
      height_(scale.Height()),
      own_(std::size_t(width_) * height_, ToPixel(White)),
      pixels_(own_.data()),
      changed_(Whole()) {}

Picture::Picture(PictureScale scale, Pixel* pixels)
    : scale_(scale),
      width_(scale.Width()),
      height_(scale.Height()),
      pixels_(pixels),
      changed_(Whole()) {
    std::fill(pixels_, pixels_ + std::size_t(width_) * height_, ground_);
}

Picture::Picture(const Picture& other)
    : scale_(other.scale_),
      width_(other.width_),
      height_(other.height_),
      own_(other.pixels_, other.pixels_ + std::size_t(width_) * height_),
      pixels_(own_.data()),
      changed_(other.changed_),
      ground_(other.ground_),
      drawn_(other.drawn_),
      drawnCount_(other.drawnCount_),
      drawnBox_(other.drawnBox_) {}

Picture& Picture::operator=(const Picture& other) {
    if (this == &other) return *this;
    if (!(other.scale_ == scale_)) {
        scale_ = other.scale_;
        width_ = other.width_;
        height_ = other.height_;
        own_.resize(std::size_t(width_) * height_);
        pixels_ = own_.data();
    }
    std::copy(other.pixels_, other.pixels_ + std::size_t(width_) * height_, pixels_);
    changed_ = other.changed_;
    ground_ = other.ground_;
    drawn_ = other.drawn_;
    drawnCount_ = other.drawnCount_;
    drawnBox_ = other.drawnBox_;
    return *this;
}

bool Picture::CoversWhole(int32_t x, int32_t y, int32_t width, int32_t height) const {
    return x <= 0 && y <= 0 && int64_t{x} + width >= scale_.GridWidth() &&
           int64_t{y} + height >= scale_.GridHeight();
}

void Picture::FillBox(int32_t x, int32_t y, int32_t width, int32_t height, Colour colour) {
    const Pixel p = ToPixel(colour);
    if (CoversWhole(x, y, width, height)) {
        if (p == ground_) {
            changed_ = changed_.Union(Unfill());
        } else {
            std::fill(pixels_, pixels_ + std::size_t(width_) * height_, p);
            changed_ = Whole();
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
    if (drawnCount_ < Remembered) drawn_[drawnCount_] = drawn;
    if (drawnCount_ <= Remembered) ++drawnCount_;
}

PixelBox Picture::Unfill() {
    if (drawnCount_ > Remembered) return FillDevice(drawnBox_, ground_);
    for (int32_t i = 0; i < drawnCount_; ++i) {
        const Drawn& d = drawn_[i];
        d.line ? Walk(d.a, d.b, d.c, d.d, ground_) : Fill(d.a, d.b, d.c, d.d, ground_);
    }
    return drawnBox_;
}

PixelBox Picture::Fill(int32_t x, int32_t y, int32_t width, int32_t height, Pixel p) {
    if (width <= 0 || height <= 0) return {};
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + width, scale_.GridWidth());
    const int64_t bottom = std::min<int64_t>(int64_t{y} + height, scale_.GridHeight());
    if (left >= right || top >= bottom) return {};
    const int64_t k = scale_.Block();
    return FillDevice({static_cast<int32_t>(left * k), static_cast<int32_t>(top * k),
                       static_cast<int32_t>(right * k), static_cast<int32_t>(bottom * k)},
                      p);
}

PixelBox Picture::FillDevice(const PixelBox& box, Pixel p) {
    for (int64_t row = box.top; row < box.bottom; ++row) {
        Pixel* line = pixels_ + row * width_;
        std::fill(line + box.left, line + box.right, p);
    }
    return box;
}

PixelBox Picture::Walk(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Pixel p) {
    const int64_t gridWidth = scale_.GridWidth(), gridHeight = scale_.GridHeight();
    const int64_t k = scale_.Block();
    const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool alongX = adx >= ady;
    const ::Walk w = alongX ? ::Walk{x1, y1, Sign(dx), Sign(dy), adx, ady, dy > 0 ? 1 : 0}
                            : ::Walk{y1, x1, Sign(dy), Sign(dx), ady, adx, dx > 0 ? 1 : 0};
    const int64_t majSize = alongX ? gridWidth : gridHeight;
    const int64_t minSize = alongX ? gridHeight : gridWidth;
    const std::ptrdiff_t majUnit = alongX ? 1 : width_, minUnit = alongX ? width_ : 1;
    const int64_t lineWidth = scale_.Whole() ? 1 : scale_.LineWidth();
    if (lineWidth > 1) {
        // Runs reach lineWidth / 2 pixels to either side of the walk's own.
        const ClippedSteps s = ClipWalk(w, majSize, -(lineWidth / 2), minSize + lineWidth / 2);
        if (!s.any) return {};
        const Runs runs{pixels_, majUnit, minUnit, minSize, lineWidth};
        const int64_t maj1 = w.majStart + w.majStep * s.lo, maj2 = w.majStart + w.majStep * s.hi;
        // The walk's pixels at s.lo and s.hi bound its minor coordinates; the runs reach half a
        // width past them, less where the picture ends.
        const int64_t centre1 = w.minStart + w.minStep * s.minor;
        const int64_t centre2 =
            w.minStart + w.minStep * (s.hi == s.lo ? s.minor : w.MinorOffset(s.hi));
        const int64_t min1 = std::max<int64_t>(std::min(centre1, centre2) - lineWidth / 2, 0);
        const int64_t min2 = std::min(std::max(centre1, centre2) + lineWidth / 2, minSize - 1);
        if (min1 > min2) return {};
        const bool clip = min1 != std::min(centre1, centre2) - lineWidth / 2 ||
                          min2 != std::max(centre1, centre2) + lineWidth / 2;
        clip ? PlotRuns<true>(runs, w, s, p) : PlotRuns<false>(runs, w, s, p);
        return alongX ? BoxOf(maj1, min1, maj2, min2) : BoxOf(min1, maj1, min2, maj2);
    }
    if (adx == 0 && ady == 0) {
        if (x1 < 0 || x1 >= gridWidth || y1 < 0 || y1 >= gridHeight) return {};
        if (k == 1) {
            pixels_[y1 * width_ + x1] = p;
            return BoxOf(x1, y1, x1, y1);
        }
    }
    const ClippedSteps s = ClipWalk(w, majSize, 0, minSize);
    if (!s.any) return {};
    const int64_t maj1 = w.majStart + w.majStep * s.lo, min1 = w.minStart + w.minStep * s.minor;
    Pixel* const first = &pixels_[std::size_t((maj1 * majUnit + min1 * minUnit) * k)];
    int64_t lastMinor = 0;
    if (k == 1) {
        lastMinor = PlotSteps(first, w.majStep * majUnit, w.minStep * minUnit, w, s,
                              [p](Pixel* at) { *at = p; });
    } else {
        // A block of k x k pixels a step; the usual scales' sizes known when compiled.
        const std::ptrdiff_t row = width_;
        auto blocks = [&](auto known) {
            return PlotSteps(
                first, w.majStep * majUnit * k, w.minStep * minUnit * k, w, s,
                [p, k, row](Pixel* at) { SetBlock<decltype(known)::value>(at, k, row, p); });
        };
        switch (k) {
            case 2:
                lastMinor = blocks(std::integral_constant<int64_t, 2>{});
                break;
            case 3:
                lastMinor = blocks(std::integral_constant<int64_t, 3>{});
                break;
            default:
                lastMinor = blocks(std::integral_constant<int64_t, 0>{});
                break;
        }
    }
    const int64_t maj2 = w.majStart + w.majStep * s.hi, min2 = w.minStart + w.minStep * lastMinor;
    const PixelBox box = alongX ? BoxOf(maj1, min1, maj2, min2) : BoxOf(min1, maj1, min2, maj2);
    if (k == 1) return box;
    return {static_cast<int32_t>(box.left * k), static_cast<int32_t>(box.top * k),
            static_cast<int32_t>(box.right * k), static_cast<int32_t>(box.bottom * k)};
}
