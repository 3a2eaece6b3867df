/*
 * Moves the mascot's body, gaze and hold from frame to frame. Each tick sets the clock first, then
 * eases the hold and the gaze, then advances the way home unless a drag is under way. A slow
 * release is pulled back by a spring; a fling goes through flying, shocked and returning before it
 * is idle again. Gestures change velocity, offset and phase between ticks, and the painting values
 * are computed from that state on demand.
 */
#include "ui/tour/mascot/mascot_physics.h"

#include <algorithm>
#include <cmath>

#include "ui/runtime/curves.h"

namespace cv::ui {

namespace {

double length(QPointF p) { return std::hypot(p.x(), p.y()); }

double easeInOutCubic(double t) { return cubicBezier(0.645, 0.045, 0.355, 1, std::clamp(t, 0.0, 1.0)); }

} // namespace

MascotPhysics MascotPhysics::start(double size, std::optional<QPointF> gaze) {
    MascotPhysics physics;
    physics.size = size;
    physics.gaze = gaze.value_or(QPointF());
    physics.steeringGaze = gaze.has_value();
    return physics;
}

void MascotPhysics::tick(double now, std::optional<QPointF> gazeTarget) {
    // A long gap (a stall, a hidden window) advances the motion by one short step only.
    const double dt = previousTick != 0 ? std::clamp(now - previousTick, 0.0, 1.0 / 30) : 1.0 / 60;
    previousTick = now;
    clock = now;

    // Closes a quarter of the gap per tick, whatever dt is: 0, 0.25, 0.44 and so on once held.
    hold += ((dragging ? 1.0 : 0.0) - hold) * 0.25;

    std::optional<QPointF> target;
    double rate = 0.2;
    if (hold > 0.02) target = QPointF(std::clamp(velocity.x() / 900, -0.7, 0.7), -0.6) * hold;
    if (gazeTarget) {
        target = gazeTarget;
        rate = 0.09;
    }
    if (target) {
        gaze += (*target - gaze) * rate;
        steeringGaze = true;
    } else if (steeringGaze) {
        // The gaze glides to the middle before steeringGaze is dropped, so handing the look back
        // to the mood causes no jump.
        gaze -= gaze * 0.15;
        if (length(gaze) < 0.01) {
            gaze = QPointF();
            steeringGaze = false;
        }
    }

    if (!dragging) updateRecovery(dt);
}

void MascotPhysics::updateRecovery(double dt) {
    const double phaseTime = clock - phaseStart;
    switch (phase) {
    case MascotRecoveryPhase::idle:
        shock = 0;
        _settleHome(dt);
        return;
    case MascotRecoveryPhase::flying:
        // The power of dt makes the slowing independent of the frame rate: 5 % of the speed is
        // left after one second.
        velocity *= std::pow(0.05, dt);
        offset += velocity * dt;
        if ((phaseTime > 0.15 && length(velocity) < 60) || phaseTime > 2.2) {
            shockOrigin = offset;
            shock = 1;
            _enter(MascotRecoveryPhase::shocked);
        }
        return;
    case MascotRecoveryPhase::shocked:
        shock = std::exp(-1.2 * phaseTime);
        // Computed from the fixed shockOrigin, not added to the last offset, so the shake cannot
        // drift away.
        offset = shockOrigin + QPointF(std::cos(4.4 * clock), std::sin(6.1 * clock)) * size * 0.045 * shock;
        velocity = QPointF();
        if (phaseTime > 1) {
            returnStart = offset;
            // The glide's time grows with the distance: 490 pixels take 0.7 s.
            returnDuration = std::clamp(length(offset) / 700, 0.45, 0.95);
            _enter(MascotRecoveryPhase::returning);
        }
        return;
    case MascotRecoveryPhase::returning: {
        const double v = std::clamp(phaseTime / returnDuration, 0.0, 1.0);
        shock = (1 - v) * 0.2;
        offset = returnStart * (1 - easeInOutCubic(v));
        velocity = QPointF();
        if (v >= 1) {
            offset = QPointF();
            shock = 0;
            _enter(MascotRecoveryPhase::idle);
        }
        return;
    }
    }
}

void MascotPhysics::_settleHome(double dt) {
    if (offset.isNull() && velocity.isNull()) return;
    // A damped spring towards home. The velocity is updated before the offset uses it, which keeps
    // the spring from gaining energy at these step sizes.
    const QPointF acceleration = -45 * offset - 5.5 * velocity;
    velocity += acceleration * dt;
    offset += velocity * dt;
    // Snapping to exact zeros lets the check at the top end the work.
    if (length(offset) < 0.5 && length(velocity) < 8) {
        offset = QPointF();
        velocity = QPointF();
    }
}

void MascotPhysics::_enter(MascotRecoveryPhase next) {
    phase = next;
    phaseStart = clock;
}

void MascotPhysics::dragStart() {
    dragging = true;
    _enter(MascotRecoveryPhase::idle);
    shock = 0;
}

void MascotPhysics::dragMove(QPointF delta) {
    velocity = delta;
    offset += delta;
}

bool MascotPhysics::dragEnd(QPointF releaseVelocity) {
    dragging = false;
    const double speed = length(releaseVelocity);
    if (speed <= kFlingSpeed) {
        velocity = releaseVelocity;
        _enter(MascotRecoveryPhase::idle);
        return false;
    }
    // Only speeds above kFlingSpeed get here, so the division never meets 0. The direction is
    // kept: 3000 becomes 1500.
    velocity = releaseVelocity / speed * std::min(speed, kMaxFlingSpeed);
    _enter(MascotRecoveryPhase::flying);
    return true;
}

double MascotPhysics::tickle() const { return std::clamp(std::exp(-3.2 * (clock - lastTap)), 0.0, 1.0); }

double MascotPhysics::tilt() const {
    return 0.3 * std::clamp(offset.x() / size, -1.0, 1.0) + 0.4 * std::clamp(velocity.x() / 1600, -1.0, 1.0) +
           0.42 * shock * std::sin(3.6 * clock) + 0.14 * tickle() * std::sin(30 * clock);
}

QPointF MascotPhysics::holdScale() const {
    // The jiggle widens one axis as it narrows the other.
    const double w = std::sin(18 * clock) * hold * 0.04;
    const double swell = 1 + 0.12 * hold;
    return {(1 + w) * swell, (1 - w) * swell};
}

} // namespace cv::ui
