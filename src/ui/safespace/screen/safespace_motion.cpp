/*
 * Derives the starting phases of two repeating animations from the clock and passes their value
 * changes on as one signal.
 */
#include "ui/safespace/screen/safespace_motion.h"

#include <QWidget>

#include "util/clock.h"

namespace cv::safespace {

double pulseStartValue(qint64 epochMs) {
    // The second modulo makes times before the epoch positive too: -900 becomes 2700, which gives
    // 0.5 on the falling half.
    const qint64 t = ((epochMs % (2 * kPulseMs)) + 2 * kPulseMs) % (2 * kPulseMs);
    return t < kPulseMs ? double(t) / kPulseMs : double(2 * kPulseMs - t) / kPulseMs;
}

double orbitStartValue(qint64 epochMs) {
    const qint64 t = ((epochMs % kOrbitMs) + kOrbitMs) % kOrbitMs;
    return double(t) / kOrbitMs;
}

SafespaceMotion::SafespaceMotion(QWidget *owner) : QObject(owner), _pulse(kPulseMs, this), _orbit(kOrbitMs, this) {
    _pulse.setVisibleWith(owner);
    _orbit.setVisibleWith(owner);
    const qint64 now = Clock::instance().nowMs();
    _pulse.setValue(pulseStartValue(now));
    _orbit.setValue(orbitStartValue(now));
    _pulse.repeat(true);
    _orbit.repeat(false);
    // Connected last, so setting the start values emits no tick.
    connect(&_pulse, &ui::AnimationController::valueChanged, this, &SafespaceMotion::ticked);
    connect(&_orbit, &ui::AnimationController::valueChanged, this, &SafespaceMotion::ticked);
}

} // namespace cv::safespace
