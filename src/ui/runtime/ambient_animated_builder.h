#pragma once
// Cuts a looping animation into a fixed number of steps per loop and reports
// only when a new step is reached, so slow ambient motion costs a bounded
// number of repaints (e.g. 288 steps on a 12 s loop: at most 24 a second).

#include <QObject>
#include <QPointer>

#include "ui/runtime/animation_controller.h"

namespace cv::ui {

class AmbientAnimatedBuilder : public QObject {
    Q_OBJECT
public:
    AmbientAnimatedBuilder(AnimationController *animation, qint64 steps, QObject *parent = nullptr);

    static double quantize(double value, qint64 steps);

    // The stepped value last reported: always k / steps.
    double value() const { return _value; }
    qint64 steps() const { return _steps; }

    // Takes effect at the animation's next frame.
    void setSteps(qint64 steps) { _steps = steps; }
    // Moves the listener to another animation and recomputes the value at once.
    void setAnimation(AnimationController *animation);

signals:
    void stepped(double value);

private:
    void _onTick();

    QPointer<AnimationController> _animation;
    QMetaObject::Connection _connection;
    qint64 _steps;
    double _value = 0.0;
};

} // namespace cv::ui
