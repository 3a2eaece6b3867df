/*
 * Moves a value between 0 and 1 by elapsed time and signals changes of value and status. The run
 * methods record the mode and what the run needs, then start the ticker, whose frames arrive in
 * _tick. Positions are computed from the time since the start, not added up per frame, so late
 * frames do not lengthen a run. Signals go out only when the value or status really differs.
 */
#include "ui/runtime/animation_controller.h"

#include <algorithm>
#include <cmath>

namespace cv::ui {

// The cast gives null for a parent that is not a widget; a loop then runs regardless of
// visibility.
AnimationController::AnimationController(qint64 durationMs, QObject *parent)
    : QObject(parent), _durationMs(durationMs), _ticker([this](double elapsed) { _tick(elapsed); }),
      _visibleWith(qobject_cast<QWidget *>(parent)) {}

void AnimationController::setVisibleWith(const QWidget *widget) {
    _visibleWith = widget;
    // The ticker passes its widget on only at start, so a running loop must be restarted to follow
    // the new one.
    if (_mode == Mode::repeat && _ticker.isActive()) {
        // Keep the loop's phase across the restart.
        _repeatOffsetMs = _value * _durationMs;
        _ticker.start(_visibleWith);
    }
}

AnimationController::~AnimationController() { _ticker.stop(); }

void AnimationController::forward(std::optional<double> from) {
    if (from) _applyValue(std::clamp(*from, 0.0, 1.0));
    // The length is taken after any jump: at 0.75 with a duration of 200 ms, the run takes 50 ms.
    _startTo(1.0, _durationMs * (1.0 - _value), Curve(), AnimationStatus::forward);
}

void AnimationController::reverse(std::optional<double> from) {
    if (from) _applyValue(std::clamp(*from, 0.0, 1.0));
    _startTo(0.0, _durationMs * _value, Curve(), AnimationStatus::reverse);
}

void AnimationController::animateTo(double target, std::optional<qint64> durationMs, Curve curve) {
    target = std::clamp(target, 0.0, 1.0);
    const double ms = durationMs ? static_cast<double>(*durationMs) : _durationMs * std::abs(target - _value);
    _startTo(target, ms, std::move(curve), target >= _value ? AnimationStatus::forward : AnimationStatus::reverse);
}

void AnimationController::_startTo(double target, double durationMs, Curve curve, AnimationStatus direction) {
    _ticker.stop();
    _mode = Mode::toTarget;
    _from = _value;
    _target = target;
    _runMs = durationMs;
    _curve = std::move(curve);
    // Without time or distance the end state is applied at once, which also keeps _tick from
    // dividing by a zero _runMs.
    if (durationMs <= 0.0 || _from == target) {
        _mode = Mode::none;
        _applyValue(target);
        _applyStatus(target >= 1.0 ? AnimationStatus::completed
                                   : (target <= 0.0 ? AnimationStatus::dismissed : direction));
        return;
    }
    _applyStatus(direction);
    _ticker.start();
}

void AnimationController::repeat(bool reverse) {
    _ticker.stop();
    if (_durationMs <= 0) return;
    _mode = Mode::repeat;
    _repeatReverse = reverse;
    // Continue the loop from the value shown.
    _repeatOffsetMs = _value * _durationMs;
    _applyStatus(AnimationStatus::forward);
    _ticker.start(_visibleWith);
}

void AnimationController::setValue(double value) {
    _ticker.stop();
    _mode = Mode::none;
    _applyValue(std::clamp(value, 0.0, 1.0));
    _applyStatus(_value >= 1.0 ? AnimationStatus::completed : AnimationStatus::dismissed);
}

void AnimationController::stop() {
    _ticker.stop();
    _mode = Mode::none;
}

void AnimationController::_tick(double elapsedMs) {
    if (_mode == Mode::toTarget) {
        const double t = std::min(1.0, elapsedMs / _runMs);
        if (t >= 1.0) {
            // The ticker stops before the signals go out, so a slot that asks isAnimating() sees a
            // finished run.
            _ticker.stop();
            _mode = Mode::none;
            _applyValue(_target);
            _applyStatus(_target >= 1.0 ? AnimationStatus::completed
                                        : (_target <= 0.0 ? AnimationStatus::dismissed : _status));
            return;
        }
        _applyValue(_from + (_target - _from) * _curve.transform(t));
    } else if (_mode == Mode::repeat) {
        const double period = static_cast<double>(_durationMs);
        const double total = elapsedMs + _repeatOffsetMs;
        if (!_repeatReverse) {
            _applyValue(std::fmod(total, period) / period);
        } else {
            // A full cycle is two periods: with a period of 200 ms, 300 ms lies in the second half
            // and gives 1 - 100/200 = 0.5 on the way back.
            const double cycle = std::fmod(total, 2 * period);
            if (cycle < period) {
                _applyStatus(AnimationStatus::forward);
                _applyValue(cycle / period);
            } else {
                _applyStatus(AnimationStatus::reverse);
                _applyValue(1.0 - (cycle - period) / period);
            }
        }
    }
}

void AnimationController::_applyValue(double value) {
    if (value == _value) return;
    _value = value;
    emit valueChanged(_value);
}

void AnimationController::_applyStatus(AnimationStatus status) {
    if (status == _status) return;
    _status = status;
    emit statusChanged(_status);
}

} // namespace cv::ui
