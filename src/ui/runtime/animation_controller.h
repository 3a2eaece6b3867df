#pragma once
// A value from 0 to 1 that moves over time: forward, reverse, to a target, or
// repeating (with or without running back). Frames come from the
// FrameScheduler, so tests drive it with a ManualClock.
//
// A repeating controller follows its widget (the QObject parent when that is
// a widget, or the one given to setVisibleWith): while the widget is off
// screen — a covered page, a hidden or minimised window — it gets no frames
// and costs nothing; it resumes at the time it would have reached. Runs to a
// target always finish on time, since callers may wait for their end.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "ui/runtime/curves.h"
#include "ui/runtime/frame_scheduler.h"

namespace cv::ui {

enum class AnimationStatus {
    dismissed, // stopped at the beginning
    forward,   // running towards the end
    reverse,   // running towards the beginning
    completed, // stopped at the end
};

class AnimationController : public QObject {
    Q_OBJECT
public:
    explicit AnimationController(qint64 durationMs, QObject *parent = nullptr);
    ~AnimationController() override;

    double value() const { return _value; }
    AnimationStatus status() const { return _status; }
    bool isAnimating() const { return _ticker.isActive(); }
    qint64 durationMs() const { return _durationMs; }
    void setDuration(qint64 ms) { _durationMs = ms; }

    // Runs to 1 (from `from` when given). The time taken is the duration
    // scaled by the distance left.
    void forward(std::optional<double> from = std::nullopt);
    // Runs to 0 (from `from` when given).
    void reverse(std::optional<double> from = std::nullopt);
    // Runs from the current value to `target` over `durationMs` (default: the
    // duration scaled by the distance) along `curve`.
    void animateTo(double target, std::optional<qint64> durationMs = std::nullopt, Curve curve = Curve());
    // Loops without end: 0 → 1, 0 → 1, ... or, with `reverse`, 0 → 1 → 0 → ...
    // It starts from the current value.
    void repeat(bool reverse = false);
    // Jumps to `value` (clamped to 0..1) and stops.
    void setValue(double value);
    // Stops where it is.
    void stop();
    void reset() { setValue(0.0); }

    // The widget whose visibility gates a repeating run (nullptr: none).
    void setVisibleWith(const QWidget *widget);
    const QWidget *visibleWith() const { return _visibleWith; }

signals:
    void valueChanged(double value);
    void statusChanged(cv::ui::AnimationStatus status);

private:
    enum class Mode { none, toTarget, repeat };
    void _tick(double elapsedMs);
    void _applyValue(double value);
    void _applyStatus(AnimationStatus status);
    void _startTo(double target, double durationMs, Curve curve, AnimationStatus direction);

    qint64 _durationMs;
    double _value = 0.0;
    AnimationStatus _status = AnimationStatus::dismissed;
    Ticker _ticker;
    QPointer<const QWidget> _visibleWith;

    Mode _mode = Mode::none;
    double _from = 0.0;
    double _target = 0.0;
    double _runMs = 0.0;
    Curve _curve;
    bool _repeatReverse = false;
    double _repeatOffsetMs = 0.0;
};

} // namespace cv::ui
