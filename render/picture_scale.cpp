/*
 * Both ways in bring the factor into range first, so the constructor can derive all sizes from it
 * unchecked.
 */
#include "render/picture_scale.h"

#include <algorithm>
#include <cmath>

std::optional<PictureScale> PictureScale::Of(double factor) {
    // Written as a negation so that NaN, which fails both comparisons, is refused too.
    if (!(factor >= Minimum && factor <= Maximum)) return std::nullopt;
    return PictureScale(factor);
}

PictureScale PictureScale::Fitting(int64_t width, int64_t height, double limit) {
    const double fits = std::min(static_cast<double>(width) / PictureWidth,
                                 static_cast<double>(height) / PictureHeight);
    double factor = std::min(fits, std::isnan(limit) ? Maximum : limit);
    // A zero or negative size ends at Minimum here, so the picture can be larger than the space
    // given.
    factor = std::clamp(std::isnan(factor) ? Minimum : factor, Minimum, Maximum);
    return PictureScale(factor);
}

PictureScale::PictureScale(double factor) : factor_(factor) {
    const bool whole = std::floor(factor) == factor;
    block_ = whole ? static_cast<int32_t>(factor) : 0;
    width_ = static_cast<int32_t>(std::lround(PictureWidth * factor));
    height_ = static_cast<int32_t>(std::lround(PictureHeight * factor));
    // Below 0.5 lround gives 0; the max keeps lines one pixel wide.
    lineWidth_ = std::max<int32_t>(1, static_cast<int32_t>(std::lround(factor)));
}
