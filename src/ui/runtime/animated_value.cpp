/*
 * Blends between two stored endpoints by passing the controller's progress through the curve, and
 * re-emits controller changes as blended values.
 */
#include "ui/runtime/animated_value.h"

namespace cv::ui {

AnimatedValue::AnimatedValue(qint64 durationMs, Curve curve, QObject *parent)
    : QObject(parent), _controller(durationMs), _curve(std::move(curve)) {
    _controller.setValue(1.0);
    connect(&_controller, &AnimationController::valueChanged, this, [this] { emit valueChanged(value()); });
}

double AnimatedValue::value() const { return _from + (_to - _from) * _curve.transform(_controller.value()); }

void AnimatedValue::setTarget(double target) {
    if (target == _to) return;
    // Must run before _to changes: halfway from 0 to 10 on a linear curve, the new run starts at
    // 5.
    _from = value();
    _to = target;
    _controller.forward(0.0);
    emit valueChanged(value());
}

void AnimatedValue::jumpTo(double value) {
    _from = _to = value;
    _controller.setValue(1.0);
    emit valueChanged(value);
}

} // namespace cv::ui
