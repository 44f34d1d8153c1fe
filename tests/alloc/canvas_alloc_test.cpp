// The program's Qt canvas allocates no more per picture than Qt itself does to repaint a widget
// that shows a ready image: whatever the canvas adds to the present path (an image made per
// picture, a conversion, a repaint of more than the canvas) is caught here. On Qt's offscreen
// platform.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "app/layout.h"
#include "app/shell.h"
#include "app/toolkit.h"
#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "testing/counting_new.h"
#include "testing/session_environment.h"

namespace {

constexpr long Few = 10, Many = 100;

// The least a widget can do to show an image: one QPainter, one drawImage.
// Placed as the canvas is.
class ImageWidget final : public QWidget {
public:
    explicit ImageWidget(QWidget* window)
        : QWidget(window), image_(CanvasRect.width, CanvasRect.height, QImage::Format_RGB32) {
        image_.fill(Qt::black);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(CanvasRect.x, CanvasRect.y, CanvasRect.width, CanvasRect.height);
    }
    long paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).drawImage(0, 0, image_);
        ++paints;
    }

private:
    QImage image_;
};

class CanvasAllocations : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        environment_ = new SessionEnvironment{{"QT_QPA_PLATFORM", "offscreen"}};
        toolkit_ = MakeToolkit().release();
        ASSERT_TRUE(toolkit_->Initialise()) << toolkit_->Failure();
        canvas_ = OpenProgramWindow(*toolkit_);
        ASSERT_NE(canvas_, nullptr) << toolkit_->Failure();
        Solid first;
        RotateStep(first);
        DrawFrame(first, *canvas_);
        toolkit_->PollEvent();
    }
    static void TearDownTestSuite() {
        toolkit_->ShutDown();
        delete toolkit_;
        delete environment_;
    }

    void Picture() {
        RotateStep(solid);
        DrawFrame(solid, *canvas_);
        toolkit_->PollEvent();
    }
    // Allocations per picture, over `n` pictures.
    double PerPicture(long n) {
        return static_cast<double>(AllocationsDuring([this, n] {
                   for (long i = 0; i < n; ++i) Picture();
               })) /
               n;
    }

    Solid solid;  // each test's own
    static SessionEnvironment* environment_;
    static Toolkit* toolkit_;
    static DrawSurface* canvas_;
};
SessionEnvironment* CanvasAllocations::environment_ = nullptr;
Toolkit* CanvasAllocations::toolkit_ = nullptr;
DrawSurface* CanvasAllocations::canvas_ = nullptr;

TEST_F(CanvasAllocations, NoMoreThanQtsOwnRepaint) {
    QWidget window;
    window.setFixedSize(WindowWidth, WindowHeight);
    ImageWidget reference(&window);
    window.show();
    for (int i = 0; i < Few; ++i) {
        reference.repaint();  // Qt's caches, once
        toolkit_->PollEvent();
    }
    const long paints = reference.paints;
    const double qt = static_cast<double>(AllocationsDuring([&] {
                          for (long i = 0; i < Many; ++i) {
                              reference.repaint();
                              toolkit_->PollEvent();
                          }
                      })) /
                      Many;
    ASSERT_EQ(reference.paints - paints, Many);
    for (int i = 0; i < Few; ++i) Picture();
    const double ours = PerPicture(Many);
    EXPECT_LE(ours, qt) << "Qt's own repaint of a widget showing an image: " << qt;
    RecordProperty("ours_per_picture", std::to_string(ours));
    RecordProperty("qt_per_repaint", std::to_string(qt));
}

// Nothing is kept per picture: a hundred pictures allocate at the rate ten do.
TEST_F(CanvasAllocations, DoNotGrowWithThePictures) {
    for (int i = 0; i < Few; ++i) Picture();
    EXPECT_EQ(PerPicture(Few), PerPicture(Many));
}

}  // namespace
