// What a screen that keeps the last picture is sent: the drawn bands of a picture, and the
// damage of ScreenDamage and TileDamage clipped to the changed box, as the X11 present puts a
// picture.

#include "app/screen_damage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"
#include "testing/picture_steps.h"

namespace {

PictureScale Scale(double factor) {
    return PictureScale::Of(factor).value();
}

std::string Named(double factor) {
    return "scale " + std::to_string(factor);
}

// Each band of a picture's DrawnBands holds every pixel a line set in its rows, and reaches only
// a few pixels past them: lines of every direction, far ones too, at every kind of scale.
TEST(ScreenDamageTest, TheDrawnBandsHoldEveryPixelOfALineAndLittleMore) {
    for (double factor : {0.5, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0, 3.5}) {
        const PictureScale scale = Scale(factor);
        const int32_t k = scale.Block(), rows = BandRows * k;
        const int32_t reach = scale.Whole() ? 0 : scale.LineWidth() / 2;
        std::vector<PixelBox> bands;
        int faults = 0;
        for (const Segment& l : TestLines(scale, 150)) {
            // Device pixels past the line's own: a few, and where a run reaches to one side
            // only, its reach on the other side, along the line.
            const double dx = std::abs(double(l.x2) - l.x1), dy = std::abs(double(l.y2) - l.y1);
            const double slack = (4 + reach * (1 + dx / std::max(dy, 1.0))) * k;
            Picture picture(scale);
            picture.Line(l.x1, l.y1, l.x2, l.y2, Red);
            DrawnBands(picture, BandRows, bands);
            ASSERT_EQ(int32_t(bands.size()), (scale.Height() + rows - 1) / rows) << Named(factor);
            for (int32_t band = 0; band < int32_t(bands.size()); ++band) {
                const PixelBox& b = bands[std::size_t(band)];
                // Outside its DrawnBox a picture has its ground colour (the next test looks at
                // whole pictures).
                const PixelBox drawn = picture.DrawnBox();
                int32_t low = scale.Width(), high = -1;
                for (int32_t y = std::max(band * rows, drawn.top);
                     y < std::min((band + 1) * rows, drawn.bottom); ++y)
                    for (int32_t x = drawn.left; x < drawn.right; ++x)
                        if (picture.At(x, y) != picture.Ground()) {
                            low = std::min(low, x);
                            high = std::max(high, x);
                        }
                const bool holds =
                    high < 0 || (b.left <= low && b.right > high && b.top == band * rows &&
                                 b.bottom == std::min((band + 1) * rows, scale.Height()));
                const bool tight = high < 0 ? b.Empty() || b.right - b.left <= 2 * slack
                                            : b.left >= low - slack && b.right <= high + 1 + slack;
                if ((!holds || !tight) && faults++ < 5)
                    ADD_FAILURE() << Named(factor) << ", line " << l.x1 << "," << l.y1 << " -> "
                                  << l.x2 << "," << l.y2 << ", band " << band << ": " << b.left
                                  << ".." << b.right << " for pixels " << low << ".." << high;
            }
        }
        EXPECT_EQ(faults, 0) << Named(factor);
    }
}

// One picture drawn over and over and put as the X11 present puts it: the damage, YX-banded boxes
// inside the picture, clipped to the box the canvas hands it (which holds the boxes of pictures
// not shown, every third of the cycle here). A screen given only that holds the picture after
// every put: from the first picture on, for pictures of a cycle, lines of every direction
// reaching past the picture, fills of another colour, the clear of more lines than the picture
// remembers, and after the screen lost its contents. On a cycle the clipped damage holds less
// than the box.
template <typename Damage>
void ExpectEveryPictureOnAScreenGivenTheDamageInTheChangedBox() {
    for (double factor : {0.5, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0}) {
        const PictureScale scale = Scale(factor);
        Picture picture(scale);
        Damage screen;
        std::vector<Pixel> shown(Picture::Bytes(scale) / 4, 0);  // no colour of a picture
        std::vector<PixelBox> damage;
        PixelBox unshown;
        int faults = 0;
        double putPixels = 0, boxPixels = 0;
        auto fault = [&](const std::string& what) {
            if (faults++ < 5) ADD_FAILURE() << Named(factor) << ", " << what;
        };
        auto put = [&](const std::string& what, bool cycle) {
            const PixelBox box = unshown.Union(picture.TakeChanges());
            unshown = {};
            screen.Damage(picture, damage);
            PixelBox last{0, -1, 0, 0};
            for (const PixelBox& d : damage) {
                const bool banded = d.top == last.top
                                        ? d.bottom == last.bottom && d.left > last.right
                                        : d.top >= last.bottom;
                if (d.Empty() || !banded || d.left < 0 || d.top < 0 || d.right > scale.Width() ||
                    d.bottom > scale.Height())
                    fault(what + ": a damage box out of place");
                last = d;
                const int32_t left = std::max(d.left, box.left),
                              right = std::min(d.right, box.right);
                const int32_t top = std::max(d.top, box.top),
                              bottom = std::min(d.bottom, box.bottom);
                for (int32_t y = top; left < right && y < bottom; ++y)
                    std::copy_n(picture.Data() + std::size_t(y) * scale.Width() + left,
                                right - left, &shown[std::size_t(y) * scale.Width() + left]);
                if (cycle && left < right && top < bottom)
                    putPixels += double(right - left) * (bottom - top);
            }
            screen.Shown();
            if (cycle) boxPixels += double(box.right - box.left) * (box.bottom - box.top);
            const auto differs = std::mismatch(shown.begin(), shown.end(), picture.Data());
            if (differs.first != shown.end()) {
                const auto at = std::size_t(differs.first - shown.begin());
                fault(what + ": pixel " + std::to_string(at % scale.Width()) + "," +
                      std::to_string(at / scale.Width()) + " not put");
            }
        };
        put("the first picture", false);
        const int32_t w = scale.GridWidth(), h = scale.GridHeight();
        picture.FillBox(0, 0, w, h, Black);
        put("the first fill", false);
        Solid solid;
        for (int step = 0; step < 360; step += 7) {
            for (int i = 0; i < 7; ++i) RotateStep(solid);
            DrawFrame(solid, picture);
            if (step % 3 == 1)
                unshown = unshown.Union(picture.TakeChanges());
            else
                put("picture " + std::to_string(step), true);
        }
        for (const Segment& l : TestLines(scale, 40)) {
            picture.FillBox(0, 0, w, h, Black);
            picture.Line(l.x1, l.y1, l.x2, l.y2, Red);
            put("a line", false);
        }
        picture.FillBox(0, 0, w, h, White);
        put("a white fill", false);
        for (const Segment& l : TestLines(scale, Picture::Remembered + 2))
            picture.Line(l.x1, l.y1, l.x2, l.y2, Red);
        picture.FillBox(w / 3, h / 3, w / 3, h / 3, Black);
        put("more lines than remembered, and a box", false);
        picture.FillBox(0, 0, w, h, White);
        put("their clear", false);
        // Lost contents: whatever the screen shows now, the next put makes it the picture.
        std::fill(shown.begin(), shown.end(), 0);
        screen.Forget();
        picture.FillBox(0, 0, w, h, White);
        unshown = picture.Whole();
        put("after the screen lost its contents", false);
        EXPECT_EQ(faults, 0) << Named(factor);
        EXPECT_LT(putPixels, 0.9 * boxPixels) << Named(factor);
    }
}

TEST(ScreenDamageTest, AScreenGivenTheBandsInTheChangedBoxHoldsEveryPicture) {
    ExpectEveryPictureOnAScreenGivenTheDamageInTheChangedBox<ScreenDamage>();
}

TEST(ScreenDamageTest, AScreenGivenTheTilesInTheChangedBoxHoldsEveryPicture) {
    ExpectEveryPictureOnAScreenGivenTheDamageInTheChangedBox<TileDamage>();
}

}  // namespace
