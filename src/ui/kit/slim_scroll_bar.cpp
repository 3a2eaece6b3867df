/*
 * Replaces the platform's painting and mouse handling of a scroll bar, while QScrollBar still
 * holds the range, page step and position. One fade value sets the opacity: reveal() raises it and
 * restarts a rest timer, whose end lowers it again unless the bar is hovered or dragged. A press
 * either grabs the thumb, setting `_grab` for the moves and the release that follow, or pages the
 * list. Painting and dragging share the same track and thumb lengths, so the thumb stays under the
 * pointer.
 */
#include "ui/kit/slim_scroll_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/runtime/geometry.h"

namespace cv::ui {

namespace {
// Room at both ends of the track.
constexpr int kEndGap = 2;
// From the bar's far edge to the thumb.
constexpr int kEdgeGap = 1;
} // namespace

SlimScrollBar::SlimScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    // paintEvent() reads the fade value itself, so a change needs no more than a repaint.
    connect(&_fade, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    // Wheel, keys and page steps reach the bar as actions; a value set by the
    // list's own layout does not.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action != SliderNoAction) reveal();
    });
}

SlimScrollBar::~SlimScrollBar() { _cancelRest(); }

QSize SlimScrollBar::sizeHint() const { return _vertical() ? QSize(kWidth, 64) : QSize(64, kWidth); }

void SlimScrollBar::reveal() {
    // Repeated scroll steps don't restart a fade that already runs forward, but each one renews
    // the rest time below.
    if (_fade.value() < 1 && _fade.status() != AnimationStatus::forward) _fade.animateTo(1.0);
    _scheduleRest();
}

void SlimScrollBar::_cancelRest() {
    // A timer id means something only to the clock that issued it. If the application clock was
    // exchanged meanwhile, the id is just dropped, as it could name another timer there.
    if (_rest && _restClock == &Clock::instance()) Clock::instance().cancel(_rest);
    _rest = 0;
}

void SlimScrollBar::_scheduleRest() {
    _cancelRest();
    _restClock = &Clock::instance();
    _rest = Clock::instance().schedule(
        kRestMs,
        [this] {
            // This timer has fired, so its id is forgotten before a later _cancelRest() could pass
            // it on. If the bar stays, leaveEvent() or mouseReleaseEvent() starts the next rest.
            _rest = 0;
            // Under the pointer or in the hand, it stays.
            if (_hovered || _grab >= 0) return;
            _fade.animateTo(0.0);
        },
        this);
}

int SlimScrollBar::_trackLength() const { return std::max(0, (_vertical() ? height() : width()) - 2 * kEndGap); }

int SlimScrollBar::_thumbLength() const {
    const int track = _trackLength();
    // The range leaves out the visible page, so it is added back. With a range of 0 to 900, a page
    // step of 300 and a track of 296, the thumb is 296 * 300 / 1200 = 74 long.
    const double content = static_cast<double>(maximum() - minimum()) + pageStep();
    if (content <= 0) return track;
    const int length = static_cast<int>(std::lround(track * pageStep() / content));
    // std::clamp needs a lower bound no greater than the upper one, so on a track shorter than the
    // minimum the thumb fills the track.
    return std::clamp(length, std::min(kMinThumbLength, track), track);
}

QRect SlimScrollBar::thumbRect() const {
    const int track = _trackLength(), length = _thumbLength();
    const int range = maximum() - minimum();
    const double at = range > 0 ? static_cast<double>(sliderPosition() - minimum()) / range : 0.0;
    // The thumb's start moves only over the track it leaves free: with a track of 296, a thumb of
    // 74 and the position halfway, it is 2 + 222 * 0.5 = 113.
    const int start = kEndGap + static_cast<int>(std::lround((track - length) * at));
    const int thickness = _hovered || _grab >= 0 ? kHoverThumbWidth : kThumbWidth;
    if (_vertical()) return QRect(width() - kEdgeGap - thickness, start, thickness, length);
    return QRect(start, height() - kEdgeGap - thickness, length, thickness);
}

// The inverse of thumbRect(): in the same example a start of 113 gives (113 - 2) / 222 = 0.5, so
// 450 in a range of 0 to 900. Starts beyond the track end at the minimum or maximum.
int SlimScrollBar::_valueAt(int thumbStart) const {
    const int free = _trackLength() - _thumbLength();
    // A thumb as long as the track has nowhere to go, and the division below would be by zero.
    if (free <= 0) return minimum();
    const double at = std::clamp(static_cast<double>(thumbStart - kEndGap) / free, 0.0, 1.0);
    return minimum() + static_cast<int>(std::lround(at * (maximum() - minimum())));
}

void SlimScrollBar::paintEvent(QPaintEvent *) {
    const double opacity = _fade.value();
    if (opacity <= 0 || maximum() <= minimum()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(whiteAt((_hovered || _grab >= 0 ? 0.42 : 0.26) * opacity));
    const QRectF thumb(thumbRect());
    const double radius = std::min(thumb.width(), thumb.height()) / 2;
    painter.drawRoundedRect(thumb, radius, radius);
}

void SlimScrollBar::enterEvent(QEnterEvent *event) {
    _hovered = true;
    reveal();
    update();
    QScrollBar::enterEvent(event);
}

void SlimScrollBar::leaveEvent(QEvent *event) {
    _hovered = false;
    // During a drag the pointer may leave the bar; mouseReleaseEvent() starts the rest then.
    if (_grab < 0) _scheduleRest();
    update();
    QScrollBar::leaveEvent(event);
}

void SlimScrollBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    reveal();
    const QRect thumb = thumbRect();
    const int along = _along(event->position().toPoint());
    const int start = _vertical() ? thumb.top() : thumb.left();
    // Only the position along the bar counts, so the thumb can be grabbed across the bar's whole
    // width.
    if (along >= start && along < start + _thumbLength()) {
        // Keeping the distance from the thumb's start stops the thumb from jumping to the pointer
        // at the first move.
        _grab = along - start;
        setSliderDown(true);
    } else {
        // A press on the track pages towards it, as platform bars do.
        triggerAction(along < start ? SliderPageStepSub : SliderPageStepAdd);
    }
    update();
    event->accept();
}

void SlimScrollBar::mouseMoveEvent(QMouseEvent *event) {
    if (_grab < 0) {
        event->ignore();
        return;
    }
    setSliderPosition(_valueAt(_along(event->position().toPoint()) - _grab));
    reveal();
    event->accept();
}

void SlimScrollBar::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || _grab < 0) {
        event->ignore();
        return;
    }
    _grab = -1;
    setSliderDown(false);
    _scheduleRest();
    update();
    event->accept();
}

} // namespace cv::ui
