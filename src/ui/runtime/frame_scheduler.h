#pragma once
// Frame ticks for every animation of the UI. One timer on the application
// clock (util/clock.h) fires every frame while at least one ticker is active,
// so a ManualClock in tests drives all animations and timers together and
// deterministically: advancing it by 100 ms delivers the frames of 100 ms.

#include <QObject>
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
    // Registers a per-frame callback; returns its handle.
    std::uint64_t add(Callback callback);
    void remove(std::uint64_t handle);
    std::size_t activeCount() const { return _callbacks.size(); }

    // Frames delivered since start (for tests and benchmarks).
    std::uint64_t frameCount() const { return _frames; }

private:
    void ensureScheduled();
    void onFrame();

    std::map<std::uint64_t, Callback> _callbacks;
    std::uint64_t _nextHandle = 1;
    std::uint64_t _frames = 0;
    TimerId _timer = 0;
    // The clock the pending frame was scheduled on: tests swap clocks, and a
    // frame pending on a discarded clock never fires.
    const Clock *_scheduledOn = nullptr;
};

// Calls `onTick(elapsedMs)` every frame between start() and stop(), with the
// time since start() on the application clock.
class Ticker {
public:
    explicit Ticker(std::function<void(double elapsedMs)> onTick) : _onTick(std::move(onTick)) {}
    ~Ticker() { stop(); }
    Ticker(const Ticker &) = delete;
    Ticker &operator=(const Ticker &) = delete;

    void start();
    void stop();
    bool isActive() const { return _handle != 0; }

private:
    std::function<void(double)> _onTick;
    std::uint64_t _handle = 0;
    qint64 _startMicros = 0;
};

} // namespace cv::ui
