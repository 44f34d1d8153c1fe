// polyhedra-bare-qt: the least a Qt 6 Widgets program costs, as the toolkit's own floor beside
// the program. One fixed 640 x 540 window, nothing else in it.
//
//   polyhedra-bare-qt            shows a still picture (black, one white line) and waits:
//                                the floor for memory, threads and start-up
//   polyhedra-bare-qt --animate  shows the program's pictures at the program's cadence
//                                (let Qt work, sleep 50 ms, RotateStep, DrawFrame, repaint),
//                                through a Format_RGB32 image over the picture's pixels:
//                                the floor for CPU while animating

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"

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

class Animated final : public QWidget {
public:
    Animated()
        : image_(reinterpret_cast<const uchar*>(picture_.Data()), Picture::UnscaledWidth,
                 Picture::UnscaledHeight, Picture::UnscaledStrideBytes, QImage::Format_RGB32) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    Picture& Canvas() { return picture_; }
    bool closing = false;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image_); }
    void closeEvent(QCloseEvent*) override { closing = true; }

private:
    Picture picture_;
    const QImage image_;
};

int Animate(QApplication& app) {
    Animated window;
    window.setWindowTitle("Icosahedron+Dodecahedron");
    window.setFixedSize(640, 540);
    window.show();
    // As the floor does: the first picture once the window can show it.
    while (!window.windowHandle()->isExposed() && !window.closing) {
        app.processEvents(QEventLoop::WaitForMoreEvents);
    }
    Solid solid;
    do {
        RotateStep(solid);
        DrawFrame(solid, window.Canvas());
        window.repaint(0, 0, Picture::UnscaledWidth, Picture::UnscaledHeight);
        app.processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (!window.closing);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool animate = argc == 2 && std::strcmp(argv[1], "--animate") == 0;
    if (argc > 2 || (argc == 2 && !animate)) {
        std::fprintf(stderr, "usage: polyhedra-bare-qt [--animate]\n");
        return 2;
    }
    QApplication app(argc, argv);
    if (animate) return Animate(app);
    Still window;
    window.setWindowTitle("Icosahedron+Dodecahedron");
    window.setFixedSize(640, 540);
    window.show();
    return app.exec();
}
