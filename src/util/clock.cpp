#include "util/clock.h"

#include <QPointer>
#include <QTimer>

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

TimerId SystemClock::schedule(qint64 delayMs, std::function<void()> callback, const QObject *context) {
    const TimerId id = _nextId++;
    auto *timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QPointer<const QObject> guard(context);
    const bool hadContext = context != nullptr;
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, guard, hadContext, cb = std::move(callback)] {
        _timers.erase(id);
        timer->deleteLater();
        if (hadContext && !guard) return;
        cb();
    });
    _timers[id] = timer;
    timer->start(static_cast<int>(std::max<qint64>(0, delayMs)));
    return id;
}

void SystemClock::cancel(TimerId id) {
    auto it = _timers.find(id);
    if (it == _timers.end()) return;
    it->second->deleteLater();
    static_cast<QTimer *>(it->second)->stop();
    _timers.erase(it);
}

ManualClock::ManualClock(qint64 startMs) : _nowMicros(startMs * 1000) {}

TimerId ManualClock::schedule(qint64 delayMs, std::function<void()> callback, const QObject *context) {
    const TimerId id = _nextId++;
    _timers[id] =
        Timer{_nowMicros + std::max<qint64>(0, delayMs) * 1000, std::move(callback), context, context != nullptr};
    return id;
}

void ManualClock::cancel(TimerId id) { _timers.erase(id); }

void ManualClock::advance(qint64 ms) {
    const qint64 target = _nowMicros + ms * 1000;
    for (;;) {
        // Earliest due timer; ties fire in scheduling order (lower id first).
        auto next = _timers.end();
        for (auto it = _timers.begin(); it != _timers.end(); ++it) {
            if (it->second.dueMicros > target) continue;
            if (next == _timers.end() || it->second.dueMicros < next->second.dueMicros) next = it;
        }
        if (next == _timers.end()) break;
        Timer timer = std::move(next->second);
        _timers.erase(next);
        _nowMicros = std::max(_nowMicros, timer.dueMicros);
        if (timer.hadContext && !timer.context) continue;
        timer.callback();
    }
    _nowMicros = target;
}

} // namespace cv
