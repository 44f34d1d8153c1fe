// The scale the canvas takes from what a Wayland compositor says: its preferred scale in
// 120ths, or an output's mode against its logical size; what is out of range is none.
#include "app/qt/wayland_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr std::optional<double> None = std::nullopt;

TEST(WaylandScale, PreferredScaleInHundredTwentieths) {
    const struct {
        uint32_t numerator;
        std::optional<double> scale;
    } cases[] = {
        {120, 1.0},
        {150, 1.25},
        {180, 1.5},
        {240, 2.0},
        {960, 8.0},
        // A compositor's faults: nothing, too small or huge.
        {0, None},
        {29, None},
        {961, None},
        {std::numeric_limits<uint32_t>::max(), None},
    };
    for (const auto& c : cases) EXPECT_EQ(FromPreferredScale(c.numerator), c.scale) << c.numerator;
}

TEST(WaylandScale, OutputModeAgainstLogicalSize) {
    const struct {
        int32_t modeWidth, modeHeight, logicalWidth, logicalHeight;
        bool quarterTurned;
        std::optional<double> scale;
    } cases[] = {
        {1280, 1024, 1280, 1024, false, 1.0},
        {1920, 1536, 1280, 1024, false, 1.5},
        {2880, 1620, 1920, 1080, false, 1.5},
        {1600, 1280, 1280, 1024, false, 1.25},
        {2560, 2048, 1280, 1024, false, 2.0},
        // The logical size rounded to whole pixels: 1366 / 1.5 = 910.7, 768 / 1.5 = 512.
        {1366, 768, 911, 512, false, 1.5},
        // Turned a quarter: the mode is the output's unturned.
        {1920, 1080, 720, 1280, true, 1.5},
        {1920, 1080, 720, 1280, false, None},
        // Axes that disagree, sizes of nothing, a scale out of range.
        {1920, 1080, 1280, 1080, false, None},
        {1920, 1080, 0, 0, false, None},
        {0, 0, 1280, 1024, false, None},
        {-1920, -1080, -1280, -720, false, None},
        {1280, 1024, 10, 8, false, None},
        {1280, 1024, 6400, 5120, false, None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FromLogicalSize(c.modeWidth, c.modeHeight, c.logicalWidth, c.logicalHeight,
                                  c.quarterTurned),
                  c.scale)
            << c.modeWidth << "x" << c.modeHeight << " as " << c.logicalWidth << "x"
            << c.logicalHeight << (c.quarterTurned ? " turned" : "");
    }
}

}  // namespace
