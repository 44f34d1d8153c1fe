#pragma once
// The window's own title bar, for a Wayland compositor that leaves decorations to the client
// (GNOME's, weston): the caption and a close box, and nothing to minimise or maximise with,
// since the window has a fixed size. Qt's own client-side title bar (Qt 6.4) offers both
// whatever the window's flags say. The toolkit puts this bar above the client area of a
// frameless window.

#include <QWidget>

class TitleBar final : public QWidget {
public:
    static constexpr int BarHeight = 30;

    // A child of `window`, following its title and whether it is active.
    explicit TitleBar(QWidget* window);

    // Where the close box is, in the bar's coordinates.
    QRect CloseBox() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A press and a release on the close box ask the window to close (its closeEvent decides);
    // a press elsewhere lets the compositor move the window.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool closePressed_ = false;
};
