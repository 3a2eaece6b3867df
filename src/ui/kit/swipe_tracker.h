#pragma once
// A sideways swipe on a list tile, followed without widgets: press, moves
// and release give the offset the card follows, the pointer's speed and
// whether the swipe went far or fast enough. Times are read from the
// application clock's monotonic reading, so a manual clock drives it.

#include <QPointF>
#include <QtGlobal>
#include <optional>

namespace cv::ui {

// The defaults are the app's swipe-to-remove; tiles override how a swipe starts.
struct SwipeRules {
    // Sideways travel from the press that turns it into a swipe.
    double startDistance = 6;
    // Whether travelling exactly `startDistance` starts it (else only beyond it).
    bool startsAtDistance = true;
    // Whether a press that travelled more down than sideways stays a press.
    bool needsMostlySideways = true;
    // How far the offset goes either way.
    double limit = 110;
    // A release beyond this offset or this speed (px/s) decides the swipe.
    double decideOffset = 80;
    double decideSpeed = 350;
    // A pointer resting longer than this before letting go has no speed left.
    qint64 restMicros = 100'000;

    bool starts(QPointF travel) const;
    double clamp(double offset) const;
    bool decides(double offset, double velocity) const;
};

struct SwipeEnd {
    // False when the press never became a swipe: a tap.
    bool swiped = false;
    double offset = 0;
    // Pixels per second, signed like the offset.
    double velocity = 0;
    bool decided = false;
};

class SwipeTracker {
public:
    explicit SwipeTracker(SwipeRules rules = {}) : _rules(rules) {}

    void press(QPointF at);
    // Follows the pointer; returns the sideways step of the swipe since the
    // last move (0 before it starts and without a press).
    double move(QPointF at);
    // Ends the press (nothing without one); the offset is back at 0 after it.
    std::optional<SwipeEnd> release();
    // Drops the press without an end; true when a swipe was under way.
    bool cancel();

    bool pressed() const { return _pressed; }
    bool swiping() const { return _swiping; }
    // Kept within the limit step by step, so a pointer coming back from
    // beyond it moves the card at once.
    double offset() const { return _offset; }
    const SwipeRules &rules() const { return _rules; }

private:
    SwipeRules _rules;
    bool _pressed = false;
    bool _swiping = false;
    QPointF _pressAt;
    double _offset = 0;
    // The last point of the swipe and when it was reached, and the speed of
    // the last step that took time.
    double _lastX = 0;
    qint64 _lastMicros = 0;
    double _velocity = 0;
};

} // namespace cv::ui
