#pragma once
// Frame ticks for every animation of the UI. One repeating timer on the
// application clock (util/clock.h) fires every frame while at least one
// ticker is awake, so a ManualClock in tests drives all animations and timers
// together and deterministically: advancing it by 100 ms delivers the frames
// of 100 ms. Frame time is monotonic: changing the system time does not move
// animations.
//
// A ticker can follow a widget: it then gets frames only while that widget is
// on screen (shown, with every ancestor shown, in a window that is not
// minimised), and when no ticker is awake no frame is scheduled at all. A
// widget whose window was never shown counts as on screen: it is being
// rendered off screen on purpose.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>

#include "util/clock.h"

namespace cv::ui {

class FrameScheduler {
public:
    // About 60 frames a second.
    static constexpr qint64 kFrameIntervalMs = 16;

    static FrameScheduler &instance();

    using Callback = std::function<void(qint64 nowMicros)>;
    // Registers a per-frame callback; returns its handle. With `visibleWith`,
    // frames are delivered only while that widget is on screen.
    std::uint64_t add(Callback callback, const QWidget *visibleWith = nullptr);
    void remove(std::uint64_t handle);
    std::size_t activeCount() const { return _callbacks.size(); }
    // Callbacks that get frames now (those following a widget off screen do not).
    std::size_t awakeCount() const;

    // Frames delivered since start (for tests and benchmarks).
    std::uint64_t frameCount() const { return _frames; }

    static bool isOnScreen(const QWidget *widget);
    // Re-evaluates which callbacks are awake (a followed widget was shown,
    // hidden, minimised or restored).
    void wake() { _ensureScheduled(); }

private:
    class VisibilityWatch;
    struct Entry {
        Callback callback;
        bool followsWidget = false;
        QPointer<const QWidget> widget;
        VisibilityWatch *watch = nullptr;
    };
    bool _isAwake(const Entry &entry) const;
    void _ensureScheduled();
    void _stopTimer();
    void _onFrame();

    std::map<std::uint64_t, Entry> _callbacks;
    std::uint64_t _nextHandle = 1;
    std::uint64_t _frames = 0;
    TimerId _timer = 0;
    // The clock the frame timer runs on: tests swap clocks, and a timer on a
    // discarded clock never fires.
    const Clock *_scheduledOn = nullptr;
};

// Calls `onTick(elapsedMs)` every frame between start() and stop(), with the
// monotonic time since start().
class Ticker {
public:
    explicit Ticker(std::function<void(double elapsedMs)> onTick) : _onTick(std::move(onTick)) {}
    ~Ticker() { stop(); }
    Ticker(const Ticker &) = delete;
    Ticker &operator=(const Ticker &) = delete;

    // `visibleWith`: frames only while that widget is on screen.
    void start(const QWidget *visibleWith = nullptr);
    void stop();
    bool isActive() const { return _handle != 0; }

private:
    std::function<void(double)> _onTick;
    std::uint64_t _handle = 0;
    qint64 _startMicros = 0;
};

} // namespace cv::ui
