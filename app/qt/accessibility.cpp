#include "app/qt/accessibility.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QSlider>

#include "app/accessible_text.h"
#include "app/qt/widgets.h"

namespace {

// The main window: a window, named by its title, described as the program.
class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Description ? QString::fromUtf8(WindowDescription)
                                             : QAccessibleWidget::text(t);
    }
};

// The canvas: an animation, named and described by what it shows.
class CanvasAccessible final : public QAccessibleWidget {
public:
    explicit CanvasAccessible(QWidget* canvas)
        : QAccessibleWidget(canvas, QAccessible::Animation) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name:
                return QString::fromUtf8(CanvasName);
            case QAccessible::Description:
                return QString::fromUtf8(CanvasDescription);
            default:
                return QAccessibleWidget::text(t);
        }
    }
};

// A slider: its value in whole degrees, with the unit in its description and value text. Its
// name comes from the widget's accessible name. Qt adds the Increase and Decrease actions to
// any interface with a value, and the slider itself reports each change of value.
class SliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(QSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Description:
                return QString::fromUtf8(SliderDescription);
            case QAccessible::Value:
                return QString::fromStdString(SliderValueText(slider()->value()));
            default:
                return QAccessibleWidget::text(t);
        }
    }

    QVariant currentValue() const override { return slider()->value(); }
    // Moves the thumb as the user would: the slider raises its control event.
    void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    QSlider* slider() const { return static_cast<QSlider*>(widget()); }
};

QAccessibleInterface* MakeInterface(const QString&, QObject* object) {
    if (auto* window = dynamic_cast<MainWindow*>(object)) return new WindowAccessible(window);
    if (auto* canvas = dynamic_cast<Canvas*>(object)) return new CanvasAccessible(canvas);
    if (auto* slider = dynamic_cast<Slider*>(object)) return new SliderAccessible(slider);
    return nullptr;
}

}  // namespace

void InstallAccessibility() {
    QAccessible::installFactory(MakeInterface);  // Qt installs a factory only once
}

void AnnounceNameChange(QWidget& window) {
    QAccessibleEvent event(&window, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}
