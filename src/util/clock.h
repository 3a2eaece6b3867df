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
    // Runs `callback` once on the UI thread after `delayMs`. The callback is
    // dropped when `context` is destroyed first (when given).
    virtual TimerId schedule(qint64 delayMs, std::function<void()> callback, const QObject *context = nullptr) = 0;
    virtual void cancel(TimerId id) = 0;

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    static Clock &instance();
    // Replaces the process clock (tests); passing nullptr restores the system clock.
    static void setInstance(std::shared_ptr<Clock> clock);
};

// The real clock: wall time and QTimer.
class SystemClock final : public Clock {
public:
    qint64 nowMs() const override;
    qint64 nowMicros() const override;
    TimerId schedule(qint64 delayMs, std::function<void()> callback, const QObject *context = nullptr) override;
    void cancel(TimerId id) override;

private:
    TimerId _nextId = 1;
    std::map<TimerId, QObject *> _timers;
};

// A clock that only moves when told to: `advance` fires every timer that
// falls due, in due order, each seeing the time at which it was due.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 1'767'225'600'000); // 2026-01-01T00:00:00Z

    qint64 nowMs() const override { return _nowMicros / 1000; }
    qint64 nowMicros() const override { return _nowMicros; }
    TimerId schedule(qint64 delayMs, std::function<void()> callback, const QObject *context = nullptr) override;
    void cancel(TimerId id) override;

    void advance(qint64 ms);
    void setNowMs(qint64 ms) { _nowMicros = ms * 1000; }
    std::size_t pendingTimers() const { return _timers.size(); }

private:
    struct Timer {
        qint64 dueMicros;
        std::function<void()> callback;
        QPointer<const QObject> context;
        bool hadContext;
    };
    qint64 _nowMicros;
    TimerId _nextId = 1;
    std::map<TimerId, Timer> _timers;
};

} // namespace cv
