/*
 * Works out a display scale from a numerator in 120ths or from an output's two sizes; either
 * result must pass the same range check to be returned.
 */
#include "app/qt/wayland_scale.h"

#include <cmath>
#include <utility>

#include "render/picture_scale.h"

namespace {

// Written as a negated "inside" test so that a NaN, which fails both comparisons, gives nothing
// too.
std::optional<double> InRange(double scale) {
    if (!(scale >= PictureScale::Minimum && scale <= PictureScale::Maximum)) return std::nullopt;
    return scale;
}

}  // namespace

std::optional<double> FromPreferredScale(uint32_t numerator) {
    return InRange(static_cast<double>(numerator) / PreferredScaleDenominator);
}

std::optional<double> FromLogicalSize(int32_t modeWidth, int32_t modeHeight, int32_t logicalWidth,
                                      int32_t logicalHeight, bool quarterTurned) {
    if (quarterTurned) std::swap(modeWidth, modeHeight);
    if (modeWidth <= 0 || modeHeight <= 0 || logicalWidth <= 0 || logicalHeight <= 0)
        return std::nullopt;
    // Width alone sets the scale: 2560 over 1707 gives 179.96 steps, rounded to 180, so 1.5.
    const double steps =
        std::round(static_cast<double>(modeWidth) * PreferredScaleDenominator / logicalWidth);
    const double scale = steps / PreferredScaleDenominator;
    // Each logical size is the mode's divided by the scale and rounded: within a pixel of it.
    auto agrees = [scale](int32_t mode, int32_t logical) {
        return std::abs(mode / scale - logical) <= 1.0;
    };
    // Height is checked against the width's scale. Steps rounded to 0 make the quotient infinite,
    // which fails here.
    if (!agrees(modeWidth, logicalWidth) || !agrees(modeHeight, logicalHeight)) return std::nullopt;
    return InRange(scale);
}
