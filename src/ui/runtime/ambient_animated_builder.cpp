/*
 * Listens to one animation, rounds its value down to a step and emits only when that step differs
 * from the last.
 */
#include "ui/runtime/ambient_animated_builder.h"

#include <cmath>

namespace cv::ui {

AmbientAnimatedBuilder::AmbientAnimatedBuilder(AnimationController *animation, qint64 steps, QObject *parent)
    : QObject(parent), _steps(steps) {
    setAnimation(animation);
}

double AmbientAnimatedBuilder::quantize(double value, qint64 steps) {
    // With 10 steps 0.37 becomes 0.3; zero or fewer steps turn the rounding off, which also avoids
    // dividing by zero.
    if (steps <= 0) return value;
    return std::floor(value * static_cast<double>(steps)) / static_cast<double>(steps);
}

void AmbientAnimatedBuilder::setAnimation(AnimationController *animation) {
    if (_connection) disconnect(_connection);
    _animation = animation;
    if (!animation) return;
    const double q = quantize(animation->value(), _steps);
    _connection = connect(animation, &AnimationController::valueChanged, this, [this] { _onTick(); });
    // During construction nobody can be connected yet, so a first change is seen only through
    // value().
    if (q != _value) {
        _value = q;
        emit stepped(_value);
    }
}

void AmbientAnimatedBuilder::_onTick() {
    if (!_animation) return;
    const double q = quantize(_animation->value(), _steps);
    if (q == _value) return;
    _value = q;
    emit stepped(_value);
}

} // namespace cv::ui
