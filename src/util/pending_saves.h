#pragma once
// The saves in flight, so that quitting lets them finish. A save counts from
// the moment it starts until it settles: started with track(), or holding a
// Hold for as long as it runs. An owner whose save waits for later (a timer,
// a save queued for the next turn) registers a flush with atQuit(), which
// starts it at once when the application quits. The quit runs finish() while
// the event loop still turns, so every counted save ends before the loop does.
//
//   PendingSaves::instance().track(store->save(key, list), QStringLiteral("Save of ") + key);
//   PendingSaves::instance().atQuit(lifetimeToken(), [this] { return store->save(key, list()); });

#include <QString>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "util/async.h"
#include "util/deferred.h"
#include "util/lifetime_guard.h"

namespace cv {

class PendingSaves {
public:
    // One per process: the saves of every chat and list, whichever account.
    static PendingSaves &instance();

    PendingSaves() = default;
    PendingSaves(const PendingSaves &) = delete;
    PendingSaves &operator=(const PendingSaves &) = delete;

    // Counts one save while it exists; put it in the save's coroutine.
    class Hold {
    public:
        Hold(Hold &&other) noexcept : _saves(std::exchange(other._saves, nullptr)) {}
        Hold &operator=(Hold &&) = delete;
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold();

    private:
        friend class PendingSaves;
        explicit Hold(PendingSaves *saves) : _saves(saves) {}
        PendingSaves *_saves;
    };
    [[nodiscard]] Hold hold();

    // Starts `task` without awaiting it, counted until it settles; a failure
    // is reported with `what`, as startDetached does.
    template <typename T> void track(QCoro::Task<T> &&task, const QString &what) {
        _runTracked(
            hold(), [](QCoro::Task<T> inner) -> QCoro::Task<void> { co_await inner; }(std::move(task)), what);
    }

    // At quit, while `owner` lives: `flush` starts the owner's waiting save
    // at once. A flush that answers a task is awaited as a tracked save; one
    // that answers nothing starts its saves through track() or a Hold.
    template <typename F> void atQuit(LifetimeToken owner, F flush) {
        if constexpr (std::is_void_v<std::invoke_result_t<F &>>) {
            _addFlush(std::move(owner), std::function<void()>(std::move(flush)));
        } else {
            _addFlush(std::move(owner), [flush = std::move(flush)]() mutable {
                PendingSaves::instance().track(flush(), QStringLiteral("Save at quit"));
            });
        }
    }

    // Saves counted now.
    int running() const { return _running; }

    // Runs the flushes of the living owners and completes once no save is
    // counted (running the flushes again whenever the count fell to zero),
    // or after `limitMs` on the application clock: true when every save
    // ended in time.
    QCoro::Task<bool> finish(qint64 limitMs);

private:
    struct Flush {
        LifetimeToken owner;
        std::function<void()> flush;
    };
    void _addFlush(LifetimeToken owner, std::function<void()> flush);
    static QCoro::Task<void> _runTracked(Hold hold, QCoro::Task<void> task, QString what);
    void _released();
    void _runFlushes();

    int _running = 0;
    std::vector<Flush> _flushes;
    // Settled when the count falls to zero; replaced for the next wait.
    std::shared_ptr<Deferred<>> _idle;
};

} // namespace cv
