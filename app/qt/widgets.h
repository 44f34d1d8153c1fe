#pragma once
// The Qt widgets behind the toolkit's window, canvas and sliders. Each turns what the user does
// into events of the toolkit's queue; none of them acts on anything itself.

#include <QImage>
#include <QSlider>
#include <QWidget>
#include <memory>

#include "app/event_queue.h"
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

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    EventQueue& queue_;
};

// Control 0: holds the picture the renderer draws and shows it, unchanged. Given a present (an
// X11Present or a WaylandPresent), the picture is the present's and goes to the screen through
// it, and Qt paints nothing of the canvas; otherwise Qt paints an image that wraps the picture's
// own pixels. Either way only the box that changed is shown, and nothing while the window
// cannot be seen (minimised or unmapped): what changed meanwhile is shown with the next
// picture. Mouse entry, movement, exit and presses raise control events for control 0.
class Canvas final : public QWidget, public DrawSurface {
public:
    Canvas(QWidget* parent, EventQueue& queue, std::unique_ptr<X11Present> x11Present,
           std::unique_ptr<WaylandPresent> waylandPresent = nullptr);

    // False while a Wayland compositor holds both of the present's pictures.
    bool BeginDrawing() override;
    // The picture's: a WaylandPresent's is at the window's device scale.
    PictureScale Scale() const override { return picture_->Scale(); }
    void FillBox(int32_t x, int32_t y, int32_t width, int32_t height, Colour colour) override;
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour) override;
    // Shows what changed of the canvas, and only that, before returning (sent to the server,
    // with a present).
    void EndDrawing() override;

    // The picture drawn last.
    const Picture& Shown() const { return *picture_; }
    bool ShownByPresent() const { return x11_ != nullptr || wayland_ != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void QueueControlEvent();
    // Before the first operation of a picture on a WaylandPresent's: one that does not fill the
    // whole picture draws over the last picture, which the present's buffer may not yet hold.
    void StartPicture(bool wholeFill);

    EventQueue& queue_;
    // Gone, their windows and surfaces with them, before QWidget destroys the top-level's.
    const std::unique_ptr<X11Present> x11_;
    const std::unique_ptr<WaylandPresent> wayland_;
    const std::unique_ptr<Picture> own_;  // without a present
    Picture* picture_;                    // drawn into: the present's or own_
    const QImage image_;                  // shares own_'s pixels, for Qt's painting
    bool exposureAwaited_ = false;        // before the first picture only
    bool starting_ = false;               // a WaylandPresent's picture before its first operation
};

// Sliders 1 to 3. Every change of position by the user raises a control event with the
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
