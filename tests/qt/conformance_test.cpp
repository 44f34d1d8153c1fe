// The toolkit contract against the Qt backend under X11. The user's input arrives as it would:
// keys and mouse movements through Qt's event loop, the close request and Escape from the X
// server; what the screen shows is read back from the X server.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/qt/qt_toolkit.h"
#include "testing/toolkit_conformance.h"
#include "tests/qt/x11_probe.h"

namespace {

class QtDriver final : public ToolkitDriver {
public:
    ~QtDriver() override { toolkit_.ShutDown(); }

    Toolkit& Backend() override { return toolkit_; }

    void PressRightOnSlider(int32_t number) override {
        QWidget* slider = toolkit_.SliderWidget(number);
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(slider, new QKeyEvent(type, Qt::Key_Right, Qt::NoModifier));
    }
    void MoveMouseOverCanvas() override {
        QWidget* canvas = toolkit_.CanvasWidget();
        const QPointF at(10, 10);
        QCoreApplication::postEvent(
            canvas, new QMouseEvent(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton,
                                    Qt::NoButton, Qt::NoModifier));
    }
    bool RequestClose() override {
        x11_.RequestClose(TopLevel());
        return true;
    }
    void HoldEscape(bool down) override { x11_.Escape(down); }

    bool CanvasShows(const Picture& expected) override {
        const QRect at = toolkit_.CanvasWidget()->geometry();
        return x11_.Shows(TopLevel(), at.x(), at.y(), expected);
    }
    std::string Title() override { return x11_.Title(TopLevel()); }
    bool WindowShown() override {
        return toolkit_.Window() != nullptr && x11_.Viewable(TopLevel());
    }

private:
    uint64_t TopLevel() const { return toolkit_.Window()->winId(); }

    X11Probe x11_;
    QtToolkit toolkit_;
};

std::unique_ptr<ToolkitDriver> MakeQtDriver() {
    return std::make_unique<QtDriver>();
}

INSTANTIATE_TEST_SUITE_P(Qt, ToolkitConformance, ::testing::Values(&MakeQtDriver));

}  // namespace
