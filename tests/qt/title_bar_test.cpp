// The window's own title bar (used where Qt would draw its own on Wayland), on the offscreen
// platform: only its close box acts, and only on a whole click.

#include "app/qt/title_bar.h"

#include <QTest>

#include "tests/qt/toolkit_fixture.h"

namespace {

TEST_F(QtToolkitTest, OnAPlatformThatFramesWindowsTheToolkitDrawsNoTitleBar) {
    EXPECT_EQ(toolkit.TitleBarWidget(), nullptr);
    EXPECT_EQ(window->size(), QSize(640, 540));
}

TEST_F(QtToolkitTest, TheTitleBarsCloseBoxAsksTheWindowToCloseAndNothingElseDoes) {
    TitleBar bar(window);
    bar.setGeometry(0, 0, 640, TitleBar::BarHeight);
    bar.show();
    const QPoint close = bar.CloseBox().center();
    EXPECT_GT(close.x(), 600);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, close);
    EXPECT_EQ(Drain(), std::vector<Event>{CloseEvent}) << "a click on the close box";
    EXPECT_TRUE(window->isVisible());

    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, close);
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(320, 15));
    EXPECT_EQ(Drain(), std::vector<Event>{}) << "released away from the close box";
    QTest::mouseClick(&bar, Qt::RightButton, Qt::NoModifier, close);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(560, 15));
    QTest::mouseDClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(320, 15));
    EXPECT_EQ(Drain(), std::vector<Event>{}) << "other clicks";
    EXPECT_EQ(window->windowState(), Qt::WindowNoState) << "nothing maximises or minimises";
}

}  // namespace
