#pragma once
// The interactive mascot's motion without widgets: one tick per frame moves
// the hold, the gaze and, unless a drag is under way, the way back home
// (spring, flight, dizzy shake, glide). Gestures change it between ticks.
// Plain numbers, so the view and the tests drive it alike.

#include <QPointF>
#include <optional>

namespace cv::ui {

enum class MascotRecoveryPhase { idle, flying, shocked, returning };

struct MascotPhysics {
    // The view's side, logical pixels (the shake scales with it).
    double size = 120;

    // Seconds since the view's ticker started, and the previous tick's reading.
    double clock = 0;
    double previousTick = 0;
    // The clock of the last tap.
    double lastTap = -100;

    // Body offset from home, logical pixels, and its velocity.
    QPointF offset;
    QPointF velocity;

    // Gaze in gaze units, and whether the view steers it (else the mood looks).
    QPointF gaze;
    bool steeringGaze = false;

    // How firmly the mascot is held, 0..1.
    double hold = 0;
    bool dragging = false;

    MascotRecoveryPhase phase = MascotRecoveryPhase::idle;
    double phaseStart = 0;
    QPointF shockOrigin;
    QPointF returnStart;
    double returnDuration = 0;
    // Dizzy rocking, 0..1.
    double shock = 0;

    // Releases up to this speed spring home; faster ones fly, at most at kMaxFlingSpeed.
    static constexpr double kFlingSpeed = 320;
    static constexpr double kMaxFlingSpeed = 1500;

    // Starts looking at `gaze` when given.
    static MascotPhysics start(double size, std::optional<QPointF> gaze);

    // One frame at `now` seconds; `gazeTarget` is the parent's gaze, if any.
    void tick(double now, std::optional<QPointF> gazeTarget);
    // The way home for `dt` seconds.
    void updateRecovery(double dt);

    void tap() { lastTap = clock; }
    void dragStart();
    // `delta`: the pointer's move, logical pixels.
    void dragMove(QPointF delta);
    // `releaseVelocity` in logical pixels per second; returns whether it was a fling.
    bool dragEnd(QPointF releaseVelocity);
    void dragCancel() { dragging = false; }

    // A recent tap, 1 at the tap and fading within about half a second.
    double tickle() const;
    // The painting's turn (clockwise radians) about its bottom centre.
    double tilt() const;
    // The painting's scale about its centre (a held mascot swells and jiggles).
    QPointF holdScale() const;

private:
    void _enter(MascotRecoveryPhase next);
    void _settleHome(double dt);
};

} // namespace cv::ui
