#include "app/qt/widgets.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "app/layout.h"
#include "app/qt/accessibility.h"

namespace {

// How long the platform may take to expose the window for the first picture.
constexpr int ExposureTimeoutMs = 1000;

// Lets Qt work until the platform has exposed the window. A picture reaches the screen at once
// only in an exposed window: without this, the first one could miss the first poll and come a
// whole sleep later.
void AwaitExposure(QWindow* window) {
    if (window == nullptr) return;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ExposureTimeoutMs);
    while (!window->isExposed() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        if (!window->isExposed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Fills the part of `area` outside `inner` black: the bands above and below it, and left and
// right of it between them.
void FillRound(QPainter& painter, const QRect& area, const QRect& inner) {
    const int top = std::max(area.top(), inner.top()),
              bottom = std::min(area.bottom(), inner.bottom());
    const QRect bands[] = {
        QRect(QPoint(area.left(), area.top()),
              QPoint(area.right(), std::min(area.bottom(), inner.top() - 1))),
        QRect(QPoint(area.left(), std::max(area.top(), inner.bottom() + 1)),
              QPoint(area.right(), area.bottom())),
        QRect(QPoint(area.left(), top), QPoint(std::min(area.right(), inner.left() - 1), bottom)),
        QRect(QPoint(std::max(area.left(), inner.right() + 1), top), QPoint(area.right(), bottom)),
    };
    for (const QRect& band : bands)
        if (band.isValid()) painter.fillRect(band, Qt::black);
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

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (onResize_) onResize_();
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

Canvas::Canvas(QWidget* parent, EventQueue& queue, Presents presents)
    : QWidget(parent), queue_(queue), presents_(std::move(presents)) {
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // paintEvent covers every pixel: Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

Canvas::~Canvas() = default;

PixelBox Canvas::PlaceAt(qreal ratio, PictureScale& scale) const {
    const int32_t width = qRound(this->width() * ratio), height = qRound(this->height() * ratio);
    scale = PictureScale::Fitting(width, height);
    return PlacePicture(width, height, scale);
}

void Canvas::Follow() {
    if (!sized_) return;
    const qreal painted = devicePixelRatioF();
    const std::optional<double> shown = presents_.ratio ? presents_.ratio() : std::nullopt;
    const qreal asked = shown.value_or(painted);
    PictureScale scale;
    PixelBox place = PlaceAt(asked, scale);
    if (picture_ != nullptr && asked == asked_.ratio && scale == asked_.scale &&
        place == asked_.place)
        return;
    asked_ = {asked, scale, place};
    // The old present's window or surface and pixels go before the new ones are made.
    if (x11_) x11_->AwaitRead();
    x11_.reset();
    // A Wayland present keeps its surface, shaped again: no frame without the canvas between.
    std::unique_ptr<WaylandPresent> reused = std::move(wayland_);
    own_.reset();
    // A present's window would cover the sliders where the picture is larger than the canvas.
    if (place.left >= 0 && place.top >= 0) {
        const QPoint origin = mapTo(window(), QPoint(0, 0));
        const int32_t x = qRound(origin.x() * asked) + place.left;
        const int32_t y = qRound(origin.y() * asked) + place.top;
        if (presents_.x11) x11_ = presents_.x11(scale, x, y);
        if (!x11_ && presents_.wayland)
            wayland_ = presents_.wayland(std::move(reused), scale, asked, x, y);
    }
    reused.reset();
    ratio_ = asked;
    if (!x11_ && !wayland_) {
        // Qt paints the picture, at its own ratio.
        ratio_ = painted;
        if (asked != painted) place = PlaceAt(painted, scale);
        own_ = std::make_unique<Picture>(scale);
        image_ = QImage(reinterpret_cast<const uchar*>(own_->Data()), own_->Width(), own_->Height(),
                        own_->StrideBytes(), QImage::Format_RGB32);
    }
    place_ = place;
    picture_ = x11_ ? &x11_->Pixels() : wayland_ ? wayland_->Back() : own_.get();
    ++made_;
    update();  // the black round the new picture, and the picture itself
}

void Canvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    sized_ = true;
    Follow();
}

Picture* Canvas::BeginPicture() {
    Follow();
    if (picture_ == nullptr) return nullptr;
    // The server may still be reading the last picture out of the shared pixels.
    if (x11_) x11_->AwaitRead();
    if (wayland_) {
        Picture* back = wayland_->Back();
        if (back == nullptr) return nullptr;
        picture_ = back;
    }
    drawingMade_ = made_;
    return picture_;
}

void Canvas::StartPicture(bool wholeFill) {
    if (wayland_ && !wholeFill) wayland_->DrawsOver();
}

bool Canvas::Present(const PixelBox& box) {
    bool committed = false;
    if (!exposureAwaited_) {
        exposureAwaited_ = true;
        // The canvas's surface takes the first picture before Qt's first painting commits the
        // window's first frame: the compositor then shows the two together.
        if (wayland_) wayland_->Show();
        committed = wayland_ != nullptr;
        AwaitExposure(window()->windowHandle());
    }
    // Qt's work while the exposure was awaited may have sized the canvas again, and so made
    // another picture (and present) than the one just drawn, `box` being of that one; maybe
    // at the same address. The new one is drawn whole with the next picture.
    if (made_ != drawingMade_) return false;
    const QWindow* shown = window()->windowHandle();
    if (shown == nullptr || !shown->isExposed()) return committed;
    if (x11_)
        x11_->Show(box);
    else if (wayland_ && !committed)
        wayland_->Show();  // with the damage of its own pair of pictures
    else if (!box.Empty())
        repaint(LogicalRect(box));
    return true;
}

QRect Canvas::LogicalRect(const PixelBox& box) const {
    auto down = [this](int32_t v) { return static_cast<int>(std::floor(v / ratio_)); };
    auto up = [this](int32_t v) { return static_cast<int>(std::ceil(v / ratio_)); };
    return QRect(QPoint(down(place_.left + box.left), down(place_.top + box.top)),
                 QPoint(up(place_.left + box.right) - 1, up(place_.top + box.bottom) - 1));
}

void Canvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (picture_ == nullptr) {
        painter.fillRect(event->rect(), Qt::white);
        return;
    }
    // The painter's units are device pixels from here on, and each picture pixel is one of
    // them: never a blend, never a block.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.scale(1 / ratio_, 1 / ratio_);
    const QRect area = event->rect();
    const QRect device(QPoint(static_cast<int>(std::floor(area.left() * ratio_)),
                              static_cast<int>(std::floor(area.top() * ratio_))),
                       QPoint(static_cast<int>(std::ceil((area.right() + 1) * ratio_)) - 1,
                              static_cast<int>(std::ceil((area.bottom() + 1) * ratio_)) - 1));
    const QRect picture(place_.left, place_.top, place_.right - place_.left,
                        place_.bottom - place_.top);
    // Black round the picture; under a present's window or surface too, where nothing shows.
    if (!own_) {
        painter.fillRect(device, Qt::black);
        return;
    }
    FillRound(painter, device, picture);
    const QRect part = device & picture;
    if (!part.isEmpty())
        painter.drawImage(part.topLeft(), image_, part.translated(-picture.topLeft()));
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
