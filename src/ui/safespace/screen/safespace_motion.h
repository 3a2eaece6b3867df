#pragma once
// The two loops that move every Safespace avatar: a pulse (0 → 1 → 0 in
// 3.6 s) for glows and borders, and an orbit (one turn in 10 s). Both start
// at a phase taken from the wall clock, so a rebuilt screen picks the motion
// up where it stood instead of jumping back to zero.

#include <QObject>

#include "ui/runtime/animation_controller.h"

namespace cv::safespace {

inline constexpr qint64 kPulseMs = 1800;
inline constexpr qint64 kOrbitMs = 10'000;

// The pulse's value at `epochMs`: rising over the first 1800 ms of each
// 3600 ms, falling over the second.
double pulseStartValue(qint64 epochMs);
// The orbit's value at `epochMs`.
double orbitStartValue(qint64 epochMs);

// Both loops, running while `owner` is on screen. Decorations read the
// values and repaint on valueChanged.
class SafespaceMotion : public QObject {
    Q_OBJECT
public:
    explicit SafespaceMotion(QWidget *owner);
    double pulse() const { return _pulse.value(); }
    double orbit() const { return _orbit.value(); }
    const ui::AnimationController *pulseClock() const { return &_pulse; }
    const ui::AnimationController *orbitClock() const { return &_orbit; }

signals:
    void ticked();

private:
    ui::AnimationController _pulse;
    ui::AnimationController _orbit;
};

} // namespace cv::safespace
