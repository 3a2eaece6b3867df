/*
 * Turns a press, its moves and its release into a limited sideways offset and a speed. SwipeRules
 * makes the decisions, while SwipeTracker keeps the state between press() and release() or
 * cancel(). Moves have no effect until the travel from the press passes starts(); after that each
 * one adds its step.
 */
#include "ui/kit/swipe_tracker.h"

#include <algorithm>
#include <cmath>

#include "util/clock.h"

namespace cv::ui {

bool SwipeRules::starts(QPointF travel) const {
    const double sideways = std::abs(travel.x());
    // Equal travel both ways, such as 8 across and 8 down, doesn't start a swipe.
    if (needsMostlySideways && sideways <= std::abs(travel.y())) return false;
    return startsAtDistance ? sideways >= startDistance : sideways > startDistance;
}

double SwipeRules::clamp(double offset) const { return std::clamp(offset, -limit, limit); }

bool SwipeRules::decides(double offset, double velocity) const {
    return std::abs(offset) > decideOffset || std::abs(velocity) > decideSpeed;
}

void SwipeTracker::press(QPointF at) {
    _pressed = true;
    _swiping = false;
    _pressAt = at;
    _lastX = at.x();
    _lastMicros = Clock::instance().monotonicMicros();
    _velocity = 0;
}

double SwipeTracker::move(QPointF at) {
    if (!_pressed) return 0;
    if (!_swiping && !_rules.starts(at - _pressAt)) return 0;
    // The first step counts from the press, so the card jumps to the pointer.
    _swiping = true;
    const double step = at.x() - _lastX;
    const qint64 now = Clock::instance().monotonicMicros();
    // A move without elapsed time keeps the earlier speed and avoids dividing by zero. 12 px in
    // 16,000 µs is 750 px/s.
    if (now > _lastMicros) _velocity = step * 1e6 / static_cast<double>(now - _lastMicros);
    // Only the offset is limited: at 105 with a limit of 110, a step of 20 gives 110 but still
    // returns 20.
    _offset = _rules.clamp(_offset + step);
    _lastX = at.x();
    _lastMicros = now;
    return step;
}

std::optional<SwipeEnd> SwipeTracker::release() {
    if (!_pressed) return std::nullopt;
    SwipeEnd end;
    if (_swiping) {
        const bool rested = Clock::instance().monotonicMicros() - _lastMicros > _rules.restMicros;
        end = {true, _offset, rested ? 0 : _velocity, false};
        end.decided = _rules.decides(end.offset, end.velocity);
    }
    // Comes after `end` is filled, because it resets the offset and the swiping flag.
    cancel();
    return end;
}

bool SwipeTracker::cancel() {
    const bool wasSwiping = _swiping;
    _pressed = false;
    _swiping = false;
    _offset = 0;
    return wasSwiping;
}

} // namespace cv::ui
