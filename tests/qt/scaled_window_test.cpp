// The Qt toolkit's window on screens of other scales and sizes, and given other sizes: the
// picture at the device's resolution, the window on its screen, the picture in the middle of
// its canvas on black. On the offscreen platform with a screen of a given size.

#include <QScreen>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <map>
#include <string>

#include "app/layout.h"
#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"
#include "tests/qt/toolkit_fixture.h"

namespace {

// QT_QPA_PLATFORM for an offscreen screen of `width` x `height` device pixels.
class OffscreenScreen {
public:
    OffscreenScreen(int width, int height) {
        const std::string path = folder_.filePath("screen.json").toStdString();
        std::ofstream(path) << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": )"
                            << width << R"(, "height": )" << height
                            << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        platform_ = "offscreen:configfile=" + path;
    }
    const char* Platform() const { return platform_.c_str(); }

private:
    QTemporaryDir folder_;
    std::string platform_;
};

Picture PictureAt(AngleState angles, PictureScale scale) {
    Solid solid;
    solid.Angles = angles;
    RotateStep(solid);
    Picture picture(scale);
    DrawFrame(solid, picture);
    return picture;
}

void DrawAt(AngleState angles, DrawSurface& surface) {
    Solid solid;
    solid.Angles = angles;
    RotateStep(solid);
    DrawFrame(solid, surface);
}

// The canvas as it is painted, one device pixel per element, 0xFFRRGGBB.
QImage Painted(QWidget* canvas) {
    return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// How many pixels of `shown` differ from `picture` laid at `place`, black round it.
long Differing(const QImage& shown, const Picture& picture, const PixelBox& place) {
    long differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            const bool inside =
                x >= place.left && x < place.right && y >= place.top && y < place.bottom;
            const QRgb expected =
                inside ? picture.At(x - place.left, y - place.top) : ToPixel(Black);
            differing += row[x] != expected;
        }
    }
    return differing;
}

// The share of an image's pixels that differ from its commonest colour.
double DrawnShare(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, long> counts;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) ++counts[row[x]];
    }
    long most = 0;
    for (const auto& [colour, count] : counts) most = std::max(most, count);
    const long all = long(rgb.width()) * rgb.height();
    return all == 0 ? 0 : double(all - most) / all;
}

struct Started {
    OffscreenScreen screen;
    SessionEnvironment environment;
    QtToolkit toolkit;
    DrawSurface* canvas = nullptr;

    Started(int width, int height, const char* factor)
        : screen(width, height),
          environment{{"QT_QPA_PLATFORM", screen.Platform()}, {"QT_SCALE_FACTOR", factor}} {
        if (toolkit.Initialise()) canvas = OpenProgramWindow(toolkit);
    }
    ~Started() { toolkit.ShutDown(); }
    QWidget* Window() const { return toolkit.Window(); }
    Canvas* CanvasWidget() const { return toolkit.CanvasWidget(); }
    qreal Ratio() const { return Window()->devicePixelRatioF(); }
};

// At each ratio the window is the usual one in device-independent pixels and the picture is
// drawn at the ratio itself: at a whole one the picture at 1 in blocks, at any other the lines
// drawn at the device's resolution. Either way the painted canvas is the picture, pixel for
// pixel, with no blend.
TEST(QtScaledWindowTest, AtEachRatioThePictureIsDrawnAtTheDevicesResolution) {
    for (const char* factor : {"1", "1.25", "1.5", "2", "2.5", "3"}) {
        Started s(2560, 2048, factor);
        ASSERT_NE(s.canvas, nullptr) << s.toolkit.Failure();
        EXPECT_EQ(s.Window()->size(), QSize(WindowWidth, WindowHeight)) << factor;
        DrawAt({30, 40, 50}, *s.canvas);
        const PictureScale scale = *PictureScale::Of(std::stod(factor));
        EXPECT_EQ(s.CanvasWidget()->Shown().Scale(), scale) << factor;
        const QImage painted = Painted(s.CanvasWidget());
        EXPECT_EQ(painted.size(), QSize(scale.Width(), scale.Height())) << factor;
        EXPECT_EQ(Differing(painted, PictureAt({30, 40, 50}, scale),
                            {0, 0, scale.Width(), scale.Height()}),
                  0)
            << factor;
    }
}

// Where the usual window at the screen's ratio does not fit, the largest fraction of it that
// does is used, sliders and all; nonsense ratios are bounded so that it can.
TEST(QtScaledWindowTest, TheWindowFitsItsScreenAtAnyRatio) {
    struct Case {
        int width, height;
        const char* factor;
    };
    const Case cases[] = {
        {1280, 1024, "2"},     {640, 480, "1"},     {800, 600, "1.5"},  {1280, 1024, "100"},
        {1280, 1024, "1e300"}, {1280, 1024, "0"},   {1280, 1024, "-2"}, {1280, 1024, "nan"},
        {1280, 1024, "inf"},   {1280, 1024, "abc"}, {400, 300, "1"},    {1280, 1024, "0.5"},
    };
    for (const Case& c : cases) {
        Started s(c.width, c.height, c.factor);
        const std::string what =
            std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + c.factor;
        ASSERT_NE(s.canvas, nullptr) << what << ": " << s.toolkit.Failure();
        DrawAt({0, 0, 0}, *s.canvas);
        const qreal ratio = s.Ratio();
        EXPECT_LE(ratio, PictureScale::Maximum) << what;
        const QRect frame = s.Window()->frameGeometry();
        const QRect screen = s.Window()->screen()->geometry();
        EXPECT_TRUE(screen.contains(frame))
            << what << ": window " << frame.width() << "x" << frame.height() << "+" << frame.x()
            << "+" << frame.y();
        // Qt draws its widgets right only at ratios of 1 and more: below 1 the layout is made
        // smaller instead.
        EXPECT_GE(ratio, 1.0) << what;
        // The sliders lie in the window, below the canvas, which holds the whole picture, and
        // each is drawn: its groove and handle, not a blank.
        const Canvas* canvas = s.CanvasWidget();
        for (int n = 1; n <= SliderCount; ++n) {
            QWidget* widget = s.toolkit.SliderWidget(n);
            const QRect slider = widget->geometry();
            EXPECT_TRUE(s.Window()->rect().contains(slider)) << what << ": slider " << n;
            EXPECT_GE(slider.top(), canvas->geometry().bottom()) << what;
            EXPECT_GT(slider.height(), 0) << what;
            EXPECT_GT(DrawnShare(widget->grab().toImage()), 0.05) << what << ": slider " << n;
        }
        const PixelBox place = canvas->Place();
        EXPECT_TRUE(place.left >= 0 && place.top >= 0 &&
                    place.right <= std::lround(canvas->width() * ratio) &&
                    place.bottom <= std::lround(canvas->height() * ratio))
            << what;
        // What the picture's pixels take: no more than the screen's.
        EXPECT_LE(Picture::Bytes(canvas->Shown().Scale()), size_t(c.width) * c.height * 4) << what;
    }
}

// Given another size, the window lays itself out again: the sliders across the bottom, the
// canvas above them, the picture at the largest scale that fits in the middle of it, on black.
TEST(QtScaledWindowTest, AWindowGivenAnotherSizeShowsThePictureCentredOnBlack) {
    for (const char* factor : {"1", "1.5"}) {
        Started s(2560, 2048, factor);
        ASSERT_NE(s.canvas, nullptr) << s.toolkit.Failure();
        for (const QSize size : {QSize(1100, 1000), QSize(700, 300), QSize(300, 700)}) {
            s.Window()->setMinimumSize(0, 0);
            s.Window()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            s.Window()->resize(size);
            QCoreApplication::processEvents();
            DrawAt({10, 20, 30}, *s.canvas);
            const Canvas* canvas = s.CanvasWidget();
            const QString what =
                QString("%1x%2 at %3").arg(size.width()).arg(size.height()).arg(factor);
            EXPECT_EQ(canvas->geometry(),
                      QRect(0, 0, size.width(), size.height() - SliderCount * UsualSliderHeight))
                << what.toStdString();
            for (int n = 1; n <= SliderCount; ++n) {
                EXPECT_EQ(s.toolkit.SliderWidget(n)->geometry(),
                          QRect(0, size.height() - (SliderCount - n + 1) * UsualSliderHeight,
                                size.width(), UsualSliderHeight))
                    << what.toStdString();
            }
            const qreal ratio = s.Ratio();
            const int width = qRound(canvas->width() * ratio),
                      height = qRound(canvas->height() * ratio);
            const PictureScale scale = PictureScale::Fitting(width, height);
            EXPECT_EQ(canvas->Shown().Scale(), scale) << what.toStdString();
            EXPECT_TRUE(scale.Width() == width || scale.Height() == height) << what.toStdString();
            const PixelBox place = canvas->Place();
            EXPECT_EQ(place, PlacePicture(width, height, scale)) << what.toStdString();
            EXPECT_LE(std::abs((place.left) - (width - place.right)), 1) << what.toStdString();
            EXPECT_LE(std::abs((place.top) - (height - place.bottom)), 1) << what.toStdString();
            EXPECT_EQ(Differing(Painted(s.CanvasWidget()), PictureAt({10, 20, 30}, scale), place),
                      0)
                << what.toStdString();
        }
    }
}

}  // namespace
