#pragma once
// The scroll bar of every list: a slim rounded thumb in the theme's light
// tone, with no groove and no arrows. It shows while the list scrolls by
// the user's hand (wheel, keys, a drag of the thumb) or while the pointer
// is over it, and fades out once the list rests.

#include <QScrollBar>

#include "ui/runtime/animation_controller.h"
#include "util/clock.h"

namespace cv::ui {

class SlimScrollBar : public QScrollBar {
    Q_OBJECT
public:
    // The bar's box; the thumb is thinner and lies against its far edge.
    static constexpr int kWidth = 8;
    static constexpr int kThumbWidth = 4;
    static constexpr int kHoverThumbWidth = 6;
    static constexpr int kMinThumbLength = 32;
    static constexpr qint64 kFadeMs = 200;
    // How long the bar stays after the last scroll.
    static constexpr qint64 kRestMs = 900;

    explicit SlimScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~SlimScrollBar() override;

    // Shows the bar and starts its rest time again. Lists that scroll
    // themselves (not through the bar) call it when the user scrolls them.
    void reveal();
    // 0 (hidden) to 1 (shown).
    double opacity() const { return _fade.value(); }
    QRect thumbRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool _vertical() const { return orientation() == Qt::Vertical; }
    int _along(QPoint pos) const { return _vertical() ? pos.y() : pos.x(); }
    // The track's length and the thumb's.
    int _trackLength() const;
    int _thumbLength() const;
    int _valueAt(int thumbStart) const;
    void _scheduleRest();
    void _cancelRest();

    AnimationController _fade{kFadeMs, this};
    TimerId _rest = 0;
    const Clock *_restClock = nullptr;
    bool _hovered = false;
    // Where the thumb was grabbed, from its start; negative: not dragging.
    int _grab = -1;
};

} // namespace cv::ui
