#include "app/qt/widgets.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QWindow>
#include <chrono>
#include <thread>

#include "app/qt/accessibility.h"

namespace {

// How long the platform may take to expose the window for the first picture.
constexpr int kExposureTimeoutMs = 1000;

// Lets Qt work until the platform has exposed the window. A picture reaches the screen at once
// only in an exposed window: without this, the first one could miss the first poll and come a
// whole sleep later.
void AwaitExposure(QWindow* window) {
    if (window == nullptr) return;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kExposureTimeoutMs);
    while (!window->isExposed() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        if (!window->isExposed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool IsNavigationKey(int key) {
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            return false;
    }
}

}  // namespace

MainWindow::MainWindow(EventQueue& queue) : queue_(queue) {}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    queue_.Push({Event::Kind::Close, 0});
}

void MainWindow::showEvent(QShowEvent* event) {
    // Qt draws focus frames only in a window where the focus has moved by keyboard, and
    // forgets that each time the window is shown.
    setAttribute(Qt::WA_KeyboardFocusChange);
    QWidget::showEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowTitleChange) AnnounceNameChange(*this);
    QWidget::changeEvent(event);
}

Canvas::Canvas(QWidget* parent, EventQueue& queue, std::unique_ptr<X11Present> x11Present,
               std::unique_ptr<WaylandPresent> waylandPresent)
    : QWidget(parent),
      queue_(queue),
      x11_(std::move(x11Present)),
      wayland_(std::move(waylandPresent)),
      own_(x11_ || wayland_ ? nullptr : std::make_unique<Picture>()),
      picture_(x11_       ? &x11_->Pixels()
               : wayland_ ? wayland_->Back()
                          : own_.get()),
      image_(own_ ? QImage(reinterpret_cast<const uchar*>(own_->Data()), Picture::kWidth,
                           Picture::kHeight, Picture::kStrideBytes, QImage::Format_RGB32)
                  : QImage()) {
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // paintEvent covers every pixel: Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool Canvas::BeginDrawing() {
    // The server may still be reading the last picture out of the shared pixels.
    if (x11_) x11_->AwaitRead();
    if (wayland_) {
        Picture* back = wayland_->Back();
        if (back == nullptr) return false;
        picture_ = back;
        starting_ = true;
    }
    return picture_->BeginDrawing();
}

void Canvas::FillBox(int32_t x, int32_t y, int32_t width, int32_t height, Colour colour) {
    if (starting_) StartPicture(picture_->CoversWhole(x, y, width, height));
    picture_->FillBox(x, y, width, height, colour);
}

void Canvas::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour) {
    if (starting_) StartPicture(false);
    picture_->Line(x1, y1, x2, y2, colour);
}

void Canvas::StartPicture(bool wholeFill) {
    starting_ = false;
    if (!wholeFill) wayland_->DrawsOver();
}

void Canvas::EndDrawing() {
    if (starting_) StartPicture(false);
    if (!exposureAwaited_) {
        exposureAwaited_ = true;
        AwaitExposure(window()->windowHandle());
    }
    const QWindow* shown = window()->windowHandle();
    if (shown == nullptr || !shown->isExposed()) return;
    if (x11_) {
        x11_->Show();
        return;
    }
    if (wayland_) {
        wayland_->Show();
        return;
    }
    const PixelBox box = picture_->Changed();
    picture_->ForgetChanges();
    if (!box.Empty()) repaint(box.left, box.top, box.right - box.left, box.bottom - box.top);
}

void Canvas::paintEvent(QPaintEvent* event) {
    if (!own_) return;  // the present's window or surface covers the canvas
    QPainter painter(this);
    // On a scaled screen each picture pixel becomes a block of device pixels, never a blend.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The canvas's logical pixels are the picture's.
    const QRect part = event->rect() & QRect(0, 0, Picture::kWidth, Picture::kHeight);
    painter.drawImage(part, image_, part);
}

void Canvas::enterEvent(QEnterEvent*) {
    QueueControlEvent();
}
void Canvas::leaveEvent(QEvent*) {
    QueueControlEvent();
}
void Canvas::mouseMoveEvent(QMouseEvent*) {
    QueueControlEvent();
}
void Canvas::mousePressEvent(QMouseEvent*) {
    QueueControlEvent();
}

void Canvas::QueueControlEvent() {
    queue_.Push({Event::Kind::Control, 0});
}

Slider::Slider(QWidget* parent, int32_t number, EventQueue& queue)
    : QSlider(Qt::Horizontal, parent), number_(number), queue_(queue) {
    setFocusPolicy(Qt::StrongFocus);
    setSingleStep(1);
    connect(this, &QAbstractSlider::valueChanged, this, [this](int) { QueueControlEvent(); });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] { QueueControlEvent(); });
}

void Slider::SetPosition(int position) {
    const QSignalBlocker quiet(this);
    setValue(position);
}

void Slider::keyReleaseEvent(QKeyEvent* event) {
    if (IsNavigationKey(event->key()) && !event->isAutoRepeat()) QueueControlEvent();
    QSlider::keyReleaseEvent(event);
}

void Slider::mouseReleaseEvent(QMouseEvent* event) {
    // The end of a drag is reported by sliderReleased; the end of a click on the groove is not.
    const bool dragging = isSliderDown();
    const bool moves = (event->button() & (Qt::LeftButton | Qt::MiddleButton)) != 0;
    QSlider::mouseReleaseEvent(event);
    if (moves && !dragging) QueueControlEvent();
}

void Slider::QueueControlEvent() {
    queue_.Push({Event::Kind::Control, number_});
}

bool EscapeWatch::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
                held_ = event->type() == QEvent::KeyPress;
            break;
        }
        case QEvent::ApplicationDeactivate:
            held_ = false;
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
