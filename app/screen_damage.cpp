#include "app/screen_damage.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

int32_t TileDamage::MostBoxes(PictureScale scale) {
    const int32_t columns = (scale.Width() + Tile - 1) / Tile;
    return (scale.Height() + Tile - 1) / Tile * ((columns + 1) / 2);
}

void TileDamage::Damage(const Picture& next, std::vector<PixelBox>& boxes) {
    boxes.clear();
    const bool sameSize = next.Width() == width_ && next.Height() == height_;
    width_ = next.Width();
    height_ = next.Height();
    columns_ = (width_ + Tile - 1) / Tile;
    rows_ = (height_ + Tile - 1) / Tile;
    nextGround_ = next.Ground();
    next_.assign(std::size_t(columns_) * rows_, 0);
    MarkDrawn(next);
    if (!known_ || !sameSize || nextGround_ != shownGround_) {
        boxes.push_back(next.Whole());
        return;
    }
    for (int32_t row = 0; row < rows_; ++row) {
        const uint8_t* a = &next_[std::size_t(row) * columns_];
        const uint8_t* b = &shown_[std::size_t(row) * columns_];
        for (int32_t column = 0; column < columns_;) {
            if ((a[column] | b[column]) == 0) {
                ++column;
                continue;
            }
            const int32_t first = column;
            while (column < columns_ && (a[column] | b[column]) != 0) ++column;
            boxes.push_back({first * Tile, row * Tile, std::min(column * Tile, width_),
                             std::min((row + 1) * Tile, height_)});
        }
    }
}

void TileDamage::Shown() {
    std::swap(shown_, next_);
    shownGround_ = nextGround_;
    known_ = true;
}

void TileDamage::MarkDrawn(const Picture& next) {
    const PictureScale scale = next.Scale();
    if (!next.DrawnListed()) {
        MarkBox(next.DrawnBox());
        return;
    }
    const int64_t k = scale.Block();
    for (const Picture::Drawn& d : next.DrawnSince()) {
        if (d.line) {
            MarkLine(scale, d);
            continue;
        }
        // The box on the grid, clipped to it, in device pixels.
        const int64_t left = std::max<int64_t>(d.a, 0), top = std::max<int64_t>(d.b, 0);
        const int64_t right = std::min<int64_t>(int64_t{d.a} + d.c, scale.GridWidth());
        const int64_t bottom = std::min<int64_t>(int64_t{d.b} + d.d, scale.GridHeight());
        if (left < right && top < bottom)
            MarkBox({static_cast<int32_t>(left * k), static_cast<int32_t>(top * k),
                     static_cast<int32_t>(right * k), static_cast<int32_t>(bottom * k)});
    }
}

void TileDamage::MarkBox(const PixelBox& box) {
    if (box.Empty()) return;
    for (int32_t row = box.top / Tile; row <= (box.bottom - 1) / Tile; ++row)
        std::fill_n(&next_[std::size_t(row) * columns_ + box.left / Tile],
                    (box.right - 1) / Tile - box.left / Tile + 1, uint8_t{1});
}

void TileDamage::MarkLine(PictureScale scale, const Picture::Drawn& line) {
    // The segment between the end points' pixels (their blocks' centres) in device pixels, as
    // u along the axis it moves most on and v across it. Each pixel of the line lies within
    // `reach` of the segment's point at a major coordinate within `reach` of its own: a block's
    // centre is a step of the walk, within half a grid pixel of the segment across it, and the
    // block's pixels lie (k - 1) / 2 further; a run's pixels within half a width and half a
    // pixel of the segment. Half a pixel more covers the rounding of the arithmetic below.
    const double k = scale.Block();
    double au = line.a * k + (k - 1) / 2, av = line.b * k + (k - 1) / 2;
    double bu = line.c * k + (k - 1) / 2, bv = line.d * k + (k - 1) / 2;
    const bool alongX = std::abs(bu - au) >= std::abs(bv - av);
    if (!alongX) {
        std::swap(au, av);
        std::swap(bu, bv);
    }
    if (au > bu) {
        std::swap(au, bu);
        std::swap(av, bv);
    }
    const double slope = bu == au ? 0 : (bv - av) / (bu - au);
    const double reach = (scale.Whole() ? k - 0.5 : scale.LineWidth() / 2.0 + 0.5) + 0.5;
    // The device pixels the line may set: within reach of the segment, inside the picture.
    const double uSize = alongX ? width_ : height_, vSize = alongX ? height_ : width_;
    const double uFrom = std::max(0.0, au - reach), uTo = std::min(uSize - 1, bu + reach);
    if (uFrom > uTo) return;
    const auto uLow = static_cast<int32_t>(uFrom), uHigh = static_cast<int32_t>(uTo);
    // A tile's worth of major coordinates at a time: the segment's part within reach of them,
    // and the tiles across the line that the minor coordinates of that part reach.
    for (int32_t t = uLow / Tile; t <= uHigh / Tile; ++t) {
        const double from = std::max(au, t * Tile - reach);
        const double to = std::min(bu, (t + 1) * Tile - 1 + reach);
        if (from > to) continue;
        const double v1 = av + (from - au) * slope, v2 = av + (to - au) * slope;
        // Clamped to the picture first, both are whole pixels or lie between them, which the
        // conversion's truncation rounds down to.
        const double low = std::max(0.0, std::min(v1, v2) - reach);
        const double high = std::min(vSize - 1, std::max(v1, v2) + reach);
        if (low > high) continue;
        const auto lo = static_cast<int32_t>(low), hi = static_cast<int32_t>(high);
        if (alongX) {
            for (int32_t row = lo / Tile; row <= hi / Tile; ++row)
                next_[std::size_t(row) * columns_ + t] = 1;
        } else {
            std::fill_n(&next_[std::size_t(t) * columns_ + lo / Tile], hi / Tile - lo / Tile + 1,
                        uint8_t{1});
        }
    }
}
