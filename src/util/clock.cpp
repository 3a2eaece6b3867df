/*
 * Supplies the process clock and its two implementations: one runs callbacks from QTimer through
 * the event loop, the other only from inside `advance`. Both keep pending timers in a map by id,
 * take a one-shot timer out before its callback runs, and drop a timer whose context is found
 * destroyed when it falls due.
 */
#include "util/clock.h"

#include <QPointer>
#include <QTimer>
#include <chrono>

namespace cv {

namespace {
std::shared_ptr<Clock> &currentClock() {
    static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}
} // namespace

Clock &Clock::instance() { return *currentClock(); }

void Clock::setInstance(std::shared_ptr<Clock> clock) {
    currentClock() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

qint64 SystemClock::nowMicros() const {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

qint64 SystemClock::monotonicMicros() const {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

TimerId SystemClock::schedule(qint64 delayMs, std::function<void()> callback, const QObject *context) {
    const TimerId id = _nextId++;
    auto *timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QPointer<const QObject> guard(context);
    // The guard reads null both for a destroyed context and for one never given; this flag tells
    // the two apart.
    const bool hadContext = context != nullptr;
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, guard, hadContext, cb = std::move(callback)] {
        // Erased before the callback, so cancelling this id from inside it finds nothing. The
        // timer is still emitting its signal here, hence deleteLater instead of delete.
        _timers.erase(id);
        timer->deleteLater();
        if (hadContext && !guard) return;
        cb();
    });
    _timers[id] = timer;
    timer->start(static_cast<int>(std::max<qint64>(0, delayMs)));
    return id;
}

TimerId SystemClock::scheduleRepeating(qint64 intervalMs, std::function<void()> callback, const QObject *context) {
    const TimerId id = _nextId++;
    auto *timer = new QTimer();
    timer->setTimerType(Qt::PreciseTimer);
    QPointer<const QObject> guard(context);
    const bool hadContext = context != nullptr;
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, guard, hadContext, cb = std::move(callback)] {
        if (hadContext && !guard) {
            cancel(id);
            return;
        }
        cb();
    });
    _timers[id] = timer;
    // A QTimer with interval 0 would fire on every pass of the event loop, so the shortest
    // interval is 1 ms.
    timer->start(static_cast<int>(std::max<qint64>(1, intervalMs)));
    return id;
}

void SystemClock::cancel(TimerId id) {
    auto it = _timers.find(id);
    if (it == _timers.end()) return;
    // A repeating callback may cancel its own timer while that timer is emitting, so deletion
    // waits for the event loop. Stopping it prevents another timeout until then.
    it->second->deleteLater();
    static_cast<QTimer *>(it->second)->stop();
    _timers.erase(it);
}

// The monotonic reading starts far from the wall time, so code that mixes
// the two shows up in tests.
ManualClock::ManualClock(qint64 startMs) : _monotonicMicros(1'000'000'000), _wallOffsetMicros(0) { setNowMs(startMs); }

TimerId ManualClock::schedule(qint64 delayMs, std::function<void()> callback, const QObject *context) {
    const TimerId id = _nextId++;
    // Due times are monotonic microseconds: a delay of 250 ms at reading 1'000'000'000 falls due
    // at 1'000'250'000.
    _timers[id] =
        Timer{_monotonicMicros + std::max<qint64>(0, delayMs) * 1000, std::move(callback), context, context != nullptr};
    return id;
}

TimerId ManualClock::scheduleRepeating(qint64 intervalMs, std::function<void()> callback, const QObject *context) {
    const TimerId id = schedule(intervalMs, std::move(callback), context);
    // Must stay above zero: `advance` takes 0 for a one-shot timer. An interval of 0 is thus due
    // at once and then every 1 ms.
    _timers[id].repeatMicros = std::max<qint64>(1, intervalMs) * 1000;
    return id;
}

void ManualClock::cancel(TimerId id) { _timers.erase(id); }

// Searches the map afresh after each callback, so timers added by a callback also fire if due by
// `target`. With a 100 ms repeating timer just scheduled, advance(250) fires it at 100 and 200,
// leaves it due at 300 and ends at 250.
void ManualClock::advance(qint64 ms) {
    const qint64 target = _monotonicMicros + ms * 1000;
    for (;;) {
        // Earliest due timer; ties fire in scheduling order (lower id first).
        auto next = _timers.end();
        for (auto it = _timers.begin(); it != _timers.end(); ++it) {
            if (it->second.dueMicros > target) continue;
            if (next == _timers.end() || it->second.dueMicros < next->second.dueMicros) next = it;
        }
        if (next == _timers.end()) break;
        _monotonicMicros = std::max(_monotonicMicros, next->second.dueMicros);
        if (next->second.hadContext && !next->second.context) {
            _timers.erase(next);
            continue;
        }
        if (next->second.repeatMicros > 0) {
            // Stays registered (the callback may cancel it); copied because it may.
            next->second.dueMicros += next->second.repeatMicros;
            auto callback = next->second.callback;
            callback();
            continue;
        }
        // Moved out and erased first, so the callback can schedule or cancel timers without
        // invalidating anything still in use here.
        Timer timer = std::move(next->second);
        _timers.erase(next);
        timer.callback();
    }
    _monotonicMicros = target;
}

} // namespace cv
