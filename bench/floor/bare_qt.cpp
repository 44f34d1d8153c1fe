// polyhedra-bare-qt: the least a Qt 6 Widgets program costs: one fixed 640 x 540 window whose
// top 640 x 480 shows a still picture (black, one white line), and nothing else. bench/measure.sh sets its memory,
// threads and start-up beside the program's, as the toolkit's own floor.

#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class Still final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(0, 0, 640, 480, Qt::black);
        p.setPen(Qt::white);
        p.drawLine(100, 100, 540, 380);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Still window;
    window.setWindowTitle("Icosahedron+Dodecahedron");
    window.setFixedSize(640, 540);
    window.show();
    return app.exec();
}
