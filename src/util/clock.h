#pragma once
// Time as the application sees it. Production code asks `Clock::instance()`
// for the current time and schedules its timers through it, so tests can
// replace both with a manual clock and run hours of timers in microseconds.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace cv {

using TimerId = std::uint64_t;

class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since the Unix epoch.
    virtual qint64 nowMs() const = 0;
    // Microseconds since the Unix epoch.
    virtual qint64 nowMicros() const { return nowMs() * 1000; }
    // Microseconds on a clock that never jumps (setting the system time does
    // not move it); only differences between two readings mean anything.
    // Durations and animations are measured on it.
    virtual qint64 monotonicMicros() const = 0;
    // Runs `callback` once on the UI thread after `delayMs`. The callback is
    // dropped when `context` is destroyed first (when given).
    virtual TimerId schedule(qint64 delayMs, std::function<void()> callback, const QObject *context = nullptr) = 0;
    virtual void cancel(TimerId id) = 0;
    // Runs `callback` every `intervalMs` until cancelled, on one timer.
    virtual TimerId scheduleRepeating(qint64 intervalMs, std::function<void()> callback,
                                      const QObject *context = nullptr) = 0;

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    static Clock &instance();
    // Replaces the process clock (tests); passing nullptr restores the system clock.
    static void setInstance(std::shared_ptr<Clock> clock);
};

// The real clock: wall time, a steady clock and QTimer.
class SystemClock final : public Clock {
public:
    qint64 nowMs() const override;
    qint64 nowMicros() const override;
    qint64 monotonicMicros() const override;
    TimerId schedule(qint64 delayMs, std::function<void()> callback, const QObject *context = nullptr) override;
    void cancel(TimerId id) override;
    TimerId scheduleRepeating(qint64 intervalMs, std::function<void()> callback,
                              const QObject *context = nullptr) override;

private:
    TimerId _nextId = 1;
    std::map<TimerId, QObject *> _timers;
};

// A clock that only moves when told to: `advance` fires every timer that
// falls due, in due order, each seeing the time at which it was due.
// `setNowMs` sets the wall time alone, like a user changing the system time:
// timers and the monotonic clock do not move.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 1'767'225'600'000); // 2026-01-01T00:00:00Z

    qint64 nowMs() const override { return (_monotonicMicros + _wallOffsetMicros) / 1000; }
    qint64 nowMicros() const override { return _monotonicMicros + _wallOffsetMicros; }
    qint64 monotonicMicros() const override { return _monotonicMicros; }
    TimerId schedule(qint64 delayMs, std::function<void()> callback, const QObject *context = nullptr) override;
    void cancel(TimerId id) override;
    TimerId scheduleRepeating(qint64 intervalMs, std::function<void()> callback,
                              const QObject *context = nullptr) override;

    void advance(qint64 ms);
    void setNowMs(qint64 ms) { _wallOffsetMicros = ms * 1000 - _monotonicMicros; }
    std::size_t pendingTimers() const { return _timers.size(); }
    // Timers ever scheduled (a repeating timer counts once).
    std::uint64_t timersCreated() const { return _nextId - 1; }

private:
    struct Timer {
        qint64 dueMicros; // on the monotonic clock
        std::function<void()> callback;
        QPointer<const QObject> context;
        bool hadContext;
        qint64 repeatMicros = 0;
    };
    qint64 _monotonicMicros;
    qint64 _wallOffsetMicros = 0;
    TimerId _nextId = 1;
    std::map<TimerId, Timer> _timers;
};

} // namespace cv
