// QT_SCREEN_SCALE_FACTORS bounded as Qt would read it: each form (by position, by name, a name
// holding '='), factors too small, too large, infinite, and entries Qt itself drops.

#include "app/qt/scale_factor.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenScaleFactorsTest, EachFactorIsBoundedAndThePositionsStayAsQtCountsThem) {
    struct Case {
        const char* spec;
        double top;
        const char* bounded;
    };
    const Case cases[] = {
        {"", 4, ""},
        {"2", 4, "2"},
        {"L=1;R=2", 4, "L=1;R=2"},
        {"1e-9", 4, "1"},
        {"screen=1e-9", 4, "screen=1"},
        {"1e-9;1e-9", 4, "1;1"},
        {"L=100;R=0.5", 2.5, "L=2.5;R=1"},
        {"1e300;2", 1.896, "1.8959999999999999;1.8959999999999999"},
        {"a=b=3", 2, "a=b=2"},
        {"inf;2", 4, "1;2"},
        {"R=-inf;L=2", 4, "L=2"},
        // Qt drops these, so that "2" is the first screen's: it stays the first.
        {"0;nan;abc;;2", 4, "2"},
        {"-2", 4, ""},
        {" 1.5 ;x= 9", 4, " 1.5 ;x=4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoundedScreenFactors(c.spec, c.top).toStdString(), c.bounded) << c.spec;
}

}  // namespace
