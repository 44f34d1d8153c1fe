#pragma once
// The Qt widgets behind the toolkit's window, canvas and sliders. Each turns what the user does
// into events of the toolkit's queue; none of them acts on anything itself.

#include <QImage>
#include <QSlider>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/event_queue.h"
#include "app/picture_canvas.h"
#include "app/qt/wayland_present.h"
#include "app/qt/x11_present.h"
#include "render/picture.h"

// The top-level window. A close request (close box, window menu, the manager's shortcut) is
// queued as the close event and refused: the window stays until the toolkit shuts down. The
// focused widget shows its focus frame from the start, not only after the first Tab, and each
// change of title is announced to assistive technology as a change of the window's name.
class MainWindow final : public QWidget {
public:
    explicit MainWindow(EventQueue& queue);

    // `laidOut` runs after each change of the window's size (a tiling window manager, full
    // screen, another client's request), to place the widgets in it again.
    void OnResize(std::function<void()> laidOut) { onResize_ = std::move(laidOut); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    EventQueue& queue_;
    std::function<void()> onResize_;
};

// Control 0: holds the picture the renderer draws (through Surface()) and shows it, unchanged, at
// the device's resolution: the picture's scale is the largest at which it fits in the canvas's
// device pixels (PictureScale::Fitting), it lies in the middle of the canvas, and the canvas round
// it is black. Its scale and place follow the canvas's size and the device pixel ratio, taken again
// at each change of size and before each picture.
//
// Where a present (an X11Present or a WaylandPresent) can be had for that scale and place, the
// picture is the present's and goes to the screen through it, past Qt's painting; otherwise Qt
// paints an image that wraps the picture's own pixels, each of them one device pixel. Either way
// only the box that changed is shown, and nothing while the window cannot be seen (minimised or
// unmapped): what changed meanwhile is shown with the next picture. Mouse entry, movement, exit
// and presses raise control events for control 0.
//
// The first picture is made at the canvas's first size, from its first resize event (Qt's size
// before that is a placeholder): until then the canvas is white and nothing is drawn on it.
class Canvas final : public QWidget, private CanvasPresenter {
public:
    // Presents for a picture at a scale with its top left at (x, y) in device pixels of the
    // top-level window, at `ratio` device pixels per logical pixel (Wayland's); nullptr where
    // none can be had. Any may be empty; without `ratio`, or where it gives nothing, the
    // pictures are at Qt's device pixel ratio.
    template <typename Present>
    using Maker = std::function<std::unique_ptr<Present>(PictureScale scale, int32_t x, int32_t y)>;
    // The Wayland one is given the canvas's present so far, if any, to be shaped again.
    using WaylandMaker = std::function<std::unique_ptr<WaylandPresent>(
        std::unique_ptr<WaylandPresent> reused, PictureScale scale, double ratio, int32_t x,
        int32_t y)>;
    struct Presents {
        Maker<X11Present> x11;
        WaylandMaker wayland;
        // The device pixels per logical pixel the screen shows the window at where Qt paints
        // it at another ratio (a Wayland compositor's fractional scale, which Qt rounds up to
        // a buffer scale): a present's pictures are at this one.
        std::function<std::optional<double>()> ratio;
    };

    Canvas(QWidget* parent, EventQueue& queue, Presents presents);
    ~Canvas() override;

    DrawSurface& Surface() { return surface_; }

    // The picture drawn last, and its device pixels in the canvas's; from the first size on.
    const Picture& Shown() const { return *picture_; }
    PixelBox Place() const { return place_; }
    bool ShownByPresent() const { return x11_ != nullptr || wayland_ != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Follows the canvas's size first; nullptr before the canvas's first size and while a
    // Wayland compositor holds both of the present's pictures.
    Picture* BeginPicture() override;
    // A WaylandPresent's picture drawn over the last one takes a copy of it first: the
    // present's buffer may not yet hold it.
    void StartPicture(bool wholeFill) override;
    // Before returning (sent to the server, with a present). False too where the picture
    // drawn is no longer the canvas's (sized again meanwhile).
    bool Present(const PixelBox& box) override;
    void QueueControlEvent();
    // A new picture (and present) where the canvas's size or the device pixel ratio asks for
    // another scale or place than the picture's, or the first; between pictures only.
    void Follow();
    // The picture's place in a canvas at `ratio` device pixels per logical pixel.
    PixelBox PlaceAt(qreal ratio, PictureScale& scale) const;
    // The logical pixels that hold `box` of the picture.
    QRect LogicalRect(const PixelBox& box) const;

    EventQueue& queue_;
    const Presents presents_;
    // Gone, their windows and surfaces with them, before QWidget destroys the top-level's.
    std::unique_ptr<X11Present> x11_;
    std::unique_ptr<WaylandPresent> wayland_;
    std::unique_ptr<Picture> own_;  // without a present
    Picture* picture_ = nullptr;    // drawn into: the present's or own_; none before sized_
    uint64_t made_ = 0;             // how many pictures Follow has made
    uint64_t drawingMade_ = 0;      // made_ when BeginPicture handed one out last
    QImage image_;                  // shares own_'s pixels, for Qt's painting
    qreal ratio_ = 1;               // device pixels per logical pixel, for picture_
    // What picture_ was made for: the ratio asked for (a present's, or Qt's), and the scale and
    // place at it. Without a present, ratio_, place_ and the picture's scale are Qt's instead.
    struct {
        qreal ratio = 0;
        PictureScale scale;
        PixelBox place;
    } asked_;
    PixelBox place_;                // picture_'s device pixels in the canvas's
    bool sized_ = false;            // from the first resize event on
    bool exposureAwaited_ = false;  // before the first picture only
    PictureCanvas surface_{*this};
};

// Sliders 1 to SliderCount. Every change of position by the user raises a control event with the
// slider's number (by key, wheel, a click on the groove, each position while dragging), and so
// does the end of a drag, of a click or of a navigation key press, even when nothing moved.
// A position set through SetPosition raises nothing.
class Slider final : public QSlider {
public:
    Slider(QWidget* parent, int32_t number, EventQueue& queue);

    void SetPosition(int position);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void QueueControlEvent();

    const int32_t number_;
    EventQueue& queue_;
};

// Escape's state from the application's own key events, where the windowing system offers no
// keyboard state (Wayland, the offscreen platform): down from a press until its release or
// until the application loses the focus.
class EscapeWatch final : public QObject {
public:
    bool Held() const { return held_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool held_ = false;
};
