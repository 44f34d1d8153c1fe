// The Wayland present's two pictures taking turns on a screen that keeps the last one given.

#include "app/qt/picture_pair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"
#include "testing/picture_steps.h"
#include "testing/reference_raster.h"

namespace {

constexpr int32_t W = Picture::UnscaledWidth;

// Two pictures taking turns, as on a screen that keeps the last one given: whatever the steps,
// the picture drawn last is the whole picture (against fills done in full), and a screen that
// received only the damaged boxes holds it after every present. Some presents are refused (the
// compositor has not shown the last one yet): the next picture goes on in the same one.
TEST(PicturePairTest, EachPictureIsWholeAndTheDamageHoldsEveryDifference) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        auto first = std::make_unique<Picture>(), second = std::make_unique<Picture>();
        PicturePair pair(*first, *second);
        Reference full, screen;
        std::vector<PixelBox> damage;
        std::mt19937 refusals(seed);
        Picture* drawn = &pair.Begin();
        bool starting = true;  // before the picture's first operation
        auto start = [&](bool wholeFill) {
            if (starting && !wholeFill) pair.DrawsOver();
            starting = false;
        };
        int step = 0;
        for (const Step& s : RandomSteps(seed, 1500)) {
            const std::string what =
                "seed " + std::to_string(seed) + " step " + std::to_string(step++);
            switch (s.kind) {
                case Step::WholeFill:
                case Step::Box:
                    start(drawn->CoversWhole(s.a, s.b, s.c, s.d));
                    drawn->FillBox(s.a, s.b, s.c, s.d, s.colour);
                    FillReference(full, s.a, s.b, s.c, s.d, s.colour);
                    break;
                case Step::Line:
                    start(false);
                    drawn->Line(s.a, s.b, s.c, s.d, s.colour);
                    ReferenceByDefinition(full, s.a, s.b, s.c, s.d, s.colour);
                    break;
                case Step::Present: {
                    start(false);
                    if (refusals() % 4 != 0) {
                        pair.Damage(damage);
                        for (const PixelBox& box : damage)
                            for (int64_t y = box.top; y < box.bottom; ++y)
                                std::copy(drawn->Data() + y * W + box.left,
                                          drawn->Data() + y * W + box.right,
                                          &screen.pixels[y * W + box.left]);
                        ASSERT_TRUE(
                            std::equal(screen.pixels.begin(), screen.pixels.end(), drawn->Data()))
                            << what << ": a differing pixel was not in the damage";
                        pair.Shown();
                    }
                    drawn = &pair.Begin();
                    starting = true;
                    break;
                }
            }
            if (!starting) {
                ASSERT_TRUE(std::equal(full.pixels.begin(), full.pixels.end(), drawn->Data()))
                    << what;
            }
        }
    }
}

// Two pictures of the model taking turns at each scale: a screen given only the damage boxes
// holds every picture, and the boxes cover well under the box round both pictures' lines.
TEST(PicturePairTest, APairsDamageShowsEachPictureOfACycleInLessThanItsBox) {
    for (double factor : {1.0, 1.5, 2.0, 2.5}) {
        const PictureScale scale = PictureScale::Of(factor).value();
        Picture first(scale), second(scale);
        PicturePair pair(first, second);
        std::vector<Pixel> screen(Picture::Bytes(scale) / 4, ToPixel(White));
        std::vector<PixelBox> damage;
        Solid solid;
        double damaged = 0, boxed = 0;
        const Picture* shown = nullptr;
        for (int step = 0; step < 360; ++step) {
            RotateStep(solid);
            Picture& next = pair.Begin();
            DrawFrame(solid, next);
            pair.Damage(damage);
            for (const PixelBox& b : damage) {
                damaged += double(b.right - b.left) * (b.bottom - b.top);
                for (int32_t y = b.top; y < b.bottom; ++y)
                    std::copy(next.Data() + std::size_t(y) * next.Width() + b.left,
                              next.Data() + std::size_t(y) * next.Width() + b.right,
                              &screen[std::size_t(y) * next.Width() + b.left]);
            }
            if (shown != nullptr) {
                const PixelBox hull = next.DrawnBox().Union(shown->DrawnBox());
                boxed += double(hull.right - hull.left) * (hull.bottom - hull.top);
            }
            if (step % 12 == 0) {
                ASSERT_TRUE(std::equal(screen.begin(), screen.end(), next.Data()))
                    << "scale " + std::to_string(factor) << ", picture " << step;
            }
            pair.Shown();
            shown = &next;
        }
        EXPECT_LT(damaged, 0.9 * boxed) << "scale " + std::to_string(factor);
    }
}

}  // namespace
