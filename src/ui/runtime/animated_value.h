#pragma once
// An implicitly animated number: setting a new target runs from the value
// shown at that moment to the target along a curve, never jumping.

#include <QObject>

#include "ui/runtime/animation_controller.h"

namespace cv::ui {

class AnimatedValue : public QObject {
    Q_OBJECT
public:
    AnimatedValue(qint64 durationMs, Curve curve, QObject *parent = nullptr);

    // The value shown now.
    double value() const;
    double target() const { return _to; }
    bool isAnimating() const { return _controller.isAnimating(); }

    // Animates from the shown value to `target`; an equal target changes nothing.
    void setTarget(double target);
    // Jumps to `value` without animating.
    void jumpTo(double value);

signals:
    void valueChanged(double value);

private:
    AnimationController _controller;
    Curve _curve;
    double _from = 0.0;
    double _to = 0.0;
};

} // namespace cv::ui
