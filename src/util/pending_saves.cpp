#include "util/pending_saves.h"

#include <QCoreApplication>
#include <algorithm>

#include "util/clock.h"

namespace cv {

PendingSaves &PendingSaves::instance() {
    static PendingSaves saves;
    return saves;
}

PendingSaves::Hold::~Hold() {
    if (_saves) _saves->_released();
}

PendingSaves::Hold PendingSaves::hold() {
    ++_running;
    return Hold(this);
}

void PendingSaves::_released() {
    if (--_running > 0 || !_idle) return;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        std::exchange(_idle, nullptr)->resolve();
        return;
    }
    // Resumed on the next turn: the save that ended here is still unwinding.
    QMetaObject::invokeMethod(
        application,
        [this] {
            if (_running == 0 && _idle) std::exchange(_idle, nullptr)->resolve();
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> PendingSaves::_runTracked(Hold hold, QCoro::Task<void> task, QString what) {
    const Hold counted = std::move(hold);
    try {
        co_await task;
    } catch (...) {
        reportDetachedFailure(what, currentExceptionText());
    }
}

void PendingSaves::_addFlush(LifetimeToken owner, std::function<void()> flush) {
    std::erase_if(_flushes, [](const Flush &entry) { return !entry.owner.alive(); });
    _flushes.push_back(Flush{std::move(owner), std::move(flush)});
}

void PendingSaves::_runFlushes() {
    // A flush may register or end owners: those of the moment run.
    std::vector<Flush> flushes = std::exchange(_flushes, {});
    for (Flush &entry : flushes) {
        if (!entry.owner.alive()) continue;
        entry.flush();
        if (entry.owner.alive()) _flushes.push_back(std::move(entry));
    }
}

QCoro::Task<bool> PendingSaves::finish(qint64 limitMs) {
    bool timedOut = false;
    const TimerId limit = Clock::instance().schedule(limitMs, [this, &timedOut] {
        timedOut = true;
        if (_idle) std::exchange(_idle, nullptr)->resolve();
    });
    // Work that ends may leave a save waiting again (a message decrypted
    // meanwhile): the flushes run until nothing is counted.
    for (;;) {
        _runFlushes();
        if (_running == 0 || timedOut) break;
        if (!_idle) _idle = std::make_shared<Deferred<>>();
        const std::shared_ptr<Deferred<>> idle = _idle;
        co_await *idle;
    }
    Clock::instance().cancel(limit);
    co_return _running == 0;
}

} // namespace cv
