/*
 * Draws a caption and a close box on a bar inside the window, and turns mouse presses on it into a
 * close or a move. The filter that the constructor puts on the window repaints the bar when the
 * title or the active state changes, and painting reads both afresh from the window. CloseBox
 * places the box for painting and for both mouse handlers, and closePressed_ carries a press over
 * to its release.
 */
#include "app/qt/title_bar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

constexpr int CloseBoxSize = 18;
constexpr int CloseBoxRightMargin = 8;
constexpr int CaptionPixelSize = 14;

}  // namespace

TitleBar::TitleBar(QWidget* window) : QWidget(window) {
    setFocusPolicy(Qt::NoFocus);
    window->installEventFilter(this);
}

QRect TitleBar::CloseBox() const {
    // On a bar 400 wide and 30 high the box starts at x 374, y 6.
    return QRect(width() - CloseBoxRightMargin - CloseBoxSize, (height() - CloseBoxSize) / 2,
                 CloseBoxSize, CloseBoxSize);
}

void TitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette::ColorGroup group =
        window()->isActiveWindow() ? QPalette::Active : QPalette::Disabled;
    p.fillRect(rect(), palette().color(QPalette::Active, QPalette::Window));
    p.setPen(palette().color(group, QPalette::WindowText));
    QFont font = p.font();
    font.setPixelSize(CaptionPixelSize);
    p.setFont(font);
    // Both sides give up 34 pixels (18 + 2 * 8), though the box is only on the right, so that the
    // caption stays centred on the bar.
    const QRect caption = rect().adjusted(CloseBox().width() + 2 * CloseBoxRightMargin, 0,
                                          -(CloseBox().width() + 2 * CloseBoxRightMargin), 0);
    p.drawText(
        caption, Qt::AlignCenter | Qt::TextSingleLine,
        p.fontMetrics().elidedText(window()->windowTitle(), Qt::ElideRight, caption.width()));

    QPen cross = p.pen();
    cross.setWidth(2);
    p.setPen(cross);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = CloseBox();
    const qreal half = box.height() / 4.6;
    const QPointF c = box.center();
    p.drawLine(c + QPointF(-half, -half), c + QPointF(half, half));
    p.drawLine(c + QPointF(-half, half), c + QPointF(half, -half));
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    closePressed_ = CloseBox().contains(event->position().toPoint());
    // The native window handle is null until the window has been created.
    if (!closePressed_ && window()->windowHandle() != nullptr)
        window()->windowHandle()->startSystemMove();
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const bool close = closePressed_ && CloseBox().contains(event->position().toPoint());
    // Reset before close(), after which no member is touched: closing may delete the window and
    // this bar with it.
    closePressed_ = false;
    if (close) window()->close();
}

bool TitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ActivationChange)
        update();
    return QWidget::eventFilter(watched, event);
}
