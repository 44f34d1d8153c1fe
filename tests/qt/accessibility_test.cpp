// What the toolkit's widgets tell assistive technology, read in the process through Qt's
// accessibility interfaces (the tests over the real bus are in tests/a11y).

#include <QAccessible>
#include <QAccessibleValueInterface>

#include "app/accessible_text.h"
#include "tests/qt/toolkit_fixture.h"

namespace {

TEST_F(QtToolkitTest, EachPartHasItsRoleAndSaysWhatItIs) {
    QAccessibleInterface* w = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->role(), QAccessible::Window);
    EXPECT_EQ(w->text(QAccessible::Name), "Icosahedron+Dodecahedron");
    toolkit.SetWindowTitle("ax:1,ay:0,az:0");
    EXPECT_EQ(w->text(QAccessible::Name), "ax:1,ay:0,az:0");
    EXPECT_EQ(w->text(QAccessible::Description), WindowDescription);

    QAccessibleInterface* c = QAccessible::queryAccessibleInterface(toolkit.CanvasWidget());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->role(), QAccessible::Animation);
    EXPECT_EQ(c->text(QAccessible::Name), CanvasName);
    EXPECT_EQ(c->text(QAccessible::Description), CanvasDescription);
}

TEST_F(QtToolkitTest, TheSlidersTellTheirValueInDegreesAndMoveAsTheUserMovesThem) {
    QAccessibleInterface* s = QAccessible::queryAccessibleInterface(slider(2));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->valueInterface(), nullptr);
    EXPECT_EQ(s->role(), QAccessible::Slider);
    EXPECT_EQ(s->text(QAccessible::Name), "Rotation about y");
    EXPECT_EQ(s->text(QAccessible::Description), SliderDescription);
    EXPECT_EQ(s->text(QAccessible::Value), "0 degrees");
    slider(2)->SetPosition(90);
    EXPECT_EQ(s->text(QAccessible::Value), "90 degrees");
    EXPECT_EQ(s->valueInterface()->maximumValue().toInt(), 360);
    EXPECT_EQ(s->valueInterface()->minimumStepSize().toInt(), 1);
    EXPECT_EQ(Drain(), std::vector<Event>{});
    // A screen reader's user sets a value: the slider raises its event as for a key.
    s->valueInterface()->setCurrentValue(45);
    EXPECT_EQ(slider(2)->value(), 45);
    EXPECT_EQ(Drain(), std::vector<Event>{ControlEvent(2)});
}

}  // namespace
