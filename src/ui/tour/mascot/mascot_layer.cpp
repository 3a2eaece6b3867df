/*
 * Provides the two widgets a mascot lays over its page, one that paints through a callback and one
 * that turns mouse input into taps and drags, plus helpers that find their host and check their
 * stacking. Both widgets mark themselves with a property so that the stacking check can skip them.
 * In the touch area a press starts a gesture, movement may turn it into a drag, and release or
 * hiding ends it. Timed pointer samples gathered on the way give the release velocity.
 */
#include "ui/tour/mascot/mascot_layer.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/runtime/navigator.h"
#include "util/clock.h"

namespace cv::ui {

namespace {

// Marks the widgets of mascots among their host's children.
constexpr const char *kMascotLayerProperty = "cvMascotLayer";

// Motion older than this says nothing about the release.
constexpr qint64 kVelocityWindowMicros = 100'000;

} // namespace

QWidget *mascotLayerHost(QWidget *widget) {
    if (!widget) return nullptr;
    // With nested navigators the innermost page wins. The walk stops at the window, which is also
    // the answer when no navigator is found.
    for (QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<Navigator *>(w->parentWidget())) return w;
    return widget->window();
}

bool isAboveOtherWidgets(const QWidget *layer) {
    const QWidget *host = layer->parentWidget();
    if (!host) return true;
    // Qt keeps later children on top, so the walk goes from the topmost down. Windows, hidden
    // widgets and mascot layers don't count; meeting another widget before the layer means it is
    // covered.
    const QObjectList &children = host->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (*it == layer) return true;
        const auto *widget = qobject_cast<const QWidget *>(*it);
        if (!widget || widget->isWindow() || widget->isHidden()) continue;
        if (!widget->property(kMascotLayerProperty).toBool()) return false;
    }
    return true;
}

MascotPaintLayer::MascotPaintLayer(QWidget *host, PaintFn paint) : QWidget(host), _paint(std::move(paint)) {
    setProperty(kMascotLayerProperty, true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void MascotPaintLayer::paintEvent(QPaintEvent *) {
    if (!_paint) return;
    QPainter painter(this);
    _paint(painter);
}

MascotTouchArea::MascotTouchArea(QWidget *host, Handlers handlers) : QWidget(host), _handlers(std::move(handlers)) {
    setProperty(kMascotLayerProperty, true);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::OpenHandCursor);
}

MascotTouchArea::~MascotTouchArea() = default;

void MascotTouchArea::mousePressEvent(QMouseEvent *event) {
    // Ignoring other buttons lets Qt offer the event to the parent widget.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _pressed = true;
    _dragging = false;
    _pressAt = _lastAt = event->globalPosition();
    _samples.clear();
    _record(_lastAt);
    event->accept();
}

void MascotTouchArea::mouseMoveEvent(QMouseEvent *event) {
    if (!_pressed) return;
    // Global positions: the area itself moves with the body it follows.
    const QPointF at = event->globalPosition();
    if (!_dragging) {
        // Travel of exactly kSlop still counts as a tap. _lastAt stays at the press point until
        // then, so the first delta includes the slop: pressing at x = 100 and moving to 102, then
        // 104, reports one move of 4.
        if (std::hypot(at.x() - _pressAt.x(), at.y() - _pressAt.y()) <= kSlop) return;
        _dragging = true;
        setCursor(Qt::ClosedHandCursor);
        _call(_handlers.onDragStart);
    }
    const QPointF delta = at - _lastAt;
    _lastAt = at;
    _record(at);
    _call(_handlers.onDragMove, delta);
}

void MascotTouchArea::mouseReleaseEvent(QMouseEvent *event) {
    if (!_pressed || event->button() != Qt::LeftButton) return;
    _pressed = false;
    if (!_dragging) {
        _call(_handlers.onTap);
        return;
    }
    // The state is reset and the velocity computed before the handler runs, because the handler
    // may destroy this area; nothing touches a member afterwards.
    _dragging = false;
    setCursor(Qt::OpenHandCursor);
    _record(event->globalPosition());
    const QPointF velocity = _releaseVelocity();
    _call(_handlers.onDragEnd, velocity);
}

void MascotTouchArea::detach() {
    // Cleared before hide(), whose hide event would otherwise reach the owner's handlers.
    _handlers = {};
    _pressed = _dragging = false;
    hide();
}

// Hiding in mid-drag reports a cancel, not a drag end, so no velocity is passed on.
void MascotTouchArea::hideEvent(QHideEvent *event) {
    _cancel();
    QWidget::hideEvent(event);
}

void MascotTouchArea::_cancel() {
    const bool wasDragging = _dragging;
    _pressed = _dragging = false;
    setCursor(Qt::OpenHandCursor);
    if (wasDragging) _call(_handlers.onDragCancel);
}

void MascotTouchArea::_record(QPointF at) {
    const qint64 now = Clock::instance().monotonicMicros();
    // A repeated reading at one instant replaces the last (no zero-time steps).
    if (!_samples.empty() && _samples.back().micros == now)
        _samples.back().at = at;
    else
        _samples.push_back({now, at});
    // The newest sample always survives. If the pointer rests for 200 ms before the release, only
    // the release sample is left and the velocity is zero.
    std::erase_if(_samples, [now](const Sample &s) { return now - s.micros > kVelocityWindowMicros; });
}

QPointF MascotTouchArea::_releaseVelocity() const {
    if (_samples.size() < 2) return {};
    const Sample &first = _samples.front(), &last = _samples.back();
    const double seconds = static_cast<double>(last.micros - first.micros) / 1e6;
    if (seconds <= 0) return {};
    // Average over the window, not the last step: 40 pixels in 80 ms gives 500 pixels per second.
    return (last.at - first.at) / seconds;
}

} // namespace cv::ui
