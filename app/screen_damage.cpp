#include "app/screen_damage.h"

#include <algorithm>

namespace {

__extension__ typedef __int128 Int128;

// floor(a / b), b != 0.
template <typename Int>
Int FloorDivide(Int a, Int b) {
    const Int q = a / b;
    return q * b != a && (a < 0) != (b < 0) ? q - 1 : q;
}

// floor(x1 + (y - y1) dx / dy) for y = twiceY / 2: where the line through (x1, y1) with slope
// dx / dy (dy != 0) crosses the row, or the edge between two rows, in 32-bit coordinates.
int64_t CrossingAt(int64_t x1, int64_t y1, int64_t dx, int64_t dy, int64_t twiceY) {
    constexpr int64_t Half = int64_t{1} << 31;
    const int64_t rise = twiceY - 2 * y1;
    if (rise > -Half && rise < Half && dx > -Half && dx < Half)
        return x1 + FloorDivide(rise * dx, 2 * dy);
    return x1 + static_cast<int64_t>(FloorDivide(Int128{rise} * dx, Int128{2} * dy));
}

// Calls add(band, left, right) for each band of `bandRows` grid rows, within the grid's
// `gridHeight`, that the line from (x1, y1) to (x2, y2) may set pixels in, its runs reaching
// `reach` pixels to either side: every pixel it sets in the band lies in the columns
// [left, right). A walk's pixel lies within half a pixel of the true line across its major
// axis, and the line is straight: a band's pixels lie between the line's crossings of the
// edges half a row beyond it (and beyond a run's reach), give or take a pixel.
template <typename Add>
void LineBands(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t reach, int64_t gridHeight,
               int64_t bandRows, Add add) {
    const int64_t yLow = std::min(y1, y2), yHigh = std::max(y1, y2);
    if (yHigh + reach < 0 || yLow - reach >= gridHeight) return;
    const int64_t left = std::min(x1, x2) - reach, right = std::max(x1, x2) + reach + 1;
    const int64_t dx = x2 - x1, dy = y2 - y1;
    const int64_t first = std::max<int64_t>(yLow - reach, 0) / bandRows;
    const int64_t last = std::min(yHigh + reach, gridHeight - 1) / bandRows;
    for (int64_t band = first; band <= last; ++band) {
        if (dy == 0) {
            add(band, left, right);
            continue;
        }
        // The band's rows inside the grid, whose pixels alone exist.
        const int64_t top = 2 * (band * bandRows - reach) - 1;
        const int64_t bottom = 2 * (std::min((band + 1) * bandRows, gridHeight) + reach) - 1;
        const int64_t xa = CrossingAt(x1, y1, dx, dy, std::clamp(top, 2 * yLow, 2 * yHigh));
        const int64_t xb = CrossingAt(x1, y1, dx, dy, std::clamp(bottom, 2 * yLow, 2 * yHigh));
        add(band, std::max(std::min(xa, xb) - 1 - reach, left),
            std::min(std::max(xa, xb) + 3 + reach, right));
    }
}

}  // namespace

int32_t DrawnBandCount(PictureScale scale, int32_t bandRows) {
    return (scale.GridHeight() + bandRows - 1) / bandRows;
}

void DrawnBands(const Picture& picture, int32_t bandRows, std::vector<PixelBox>& bands) {
    const PictureScale scale = picture.Scale();
    const int64_t k = scale.Block(), gridWidth = scale.GridWidth();
    const int64_t gridHeight = scale.GridHeight();
    // The bands' columns of the grid first, [left, right), empty where left >= right.
    bands.assign(std::size_t(DrawnBandCount(scale, bandRows)),
                 PixelBox{scale.GridWidth(), 0, 0, 0});
    auto add = [&](int64_t band, int64_t left, int64_t right) {
        left = std::max<int64_t>(left, 0);
        right = std::min(right, gridWidth);
        if (left >= right) return;
        PixelBox& b = bands[std::size_t(band)];
        b.left = std::min(b.left, static_cast<int32_t>(left));
        b.right = std::max(b.right, static_cast<int32_t>(right));
    };
    // A box of the grid, clipped to it.
    auto addBox = [&](int64_t left, int64_t top, int64_t right, int64_t bottom) {
        top = std::max<int64_t>(top, 0);
        bottom = std::min(bottom, gridHeight);
        for (int64_t band = top / bandRows; top < bottom && band <= (bottom - 1) / bandRows; ++band)
            add(band, left, right);
    };
    if (!picture.DrawnListed()) {
        const PixelBox d = picture.DrawnBox();
        addBox(d.left / k, d.top / k, d.right / k, d.bottom / k);
    } else {
        const int64_t reach = scale.Whole() ? 0 : scale.LineWidth() / 2;
        for (const Picture::Drawn& d : picture.DrawnSince()) {
            if (d.line) {
                LineBands(d.a, d.b, d.c, d.d, reach, gridHeight, bandRows, add);
            } else if (d.c > 0 && d.d > 0) {
                addBox(d.a, d.b, int64_t{d.a} + d.c, int64_t{d.b} + d.d);
            }
        }
    }
    for (std::size_t i = 0; i < bands.size(); ++i) {
        PixelBox& b = bands[i];
        const int64_t top = int64_t(i) * bandRows, bottom = std::min(top + bandRows, gridHeight);
        b = b.left < b.right
                ? PixelBox{static_cast<int32_t>(b.left * k), static_cast<int32_t>(top * k),
                           static_cast<int32_t>(b.right * k), static_cast<int32_t>(bottom * k)}
                : PixelBox{};
    }
}

void ScreenDamage::Damage(const Picture& next, std::vector<PixelBox>& boxes) {
    boxes.clear();
    nextGround_ = next.Ground();
    DrawnBands(next, bandRows_, next_);
    if (!known_ || nextGround_ != shownGround_ || next_.size() != shown_.size()) {
        boxes.push_back(next.Whole());
        return;
    }
    for (std::size_t i = 0; i < next_.size(); ++i) {
        const PixelBox band = next_[i].Union(shown_[i]);
        if (band.Empty()) continue;
        PixelBox* above = boxes.empty() ? nullptr : &boxes.back();
        if (above != nullptr && above->bottom == band.top && above->left == band.left &&
            above->right == band.right) {
            above->bottom = band.bottom;
        } else {
            boxes.push_back(band);
        }
    }
}

void ScreenDamage::Shown() {
    std::swap(shown_, next_);
    shownGround_ = nextGround_;
    known_ = true;
}
