#pragma once
// The shared vocabulary for asynchronous work. Every asynchronous operation is
// a QCoro::Task; these helpers cover what the tasks alone do not: starting a
// task without awaiting it (its failure is logged, not lost), single-flight
// operations, serial chains, time limits, delays on the application clock and
// running a routine on a background worker.

#include <QFuture>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "util/clock.h"
#include "util/deferred.h"
#include "util/lifetime_guard.h"

namespace cv {

// Raised when an operation runs past its time limit.
class TimeoutError : public std::runtime_error {
public:
    explicit TimeoutError(const std::string &what) : std::runtime_error(what) {}
};

// Receives the failures of detached tasks. The logger installs itself here at
// start; until then failures go to qWarning.
using DetachedFailureHandler = std::function<void(const QString &what, const QString &error)>;
void setDetachedFailureHandler(DetachedFailureHandler handler);
void reportDetachedFailure(const QString &what, const QString &error);

// Text of the exception in flight (for logging); call only inside a catch block.
QString currentExceptionText();

namespace detail {
template <typename T> QCoro::Task<void> runDetached(QCoro::Task<T> task, QString what) {
    try {
        co_await task;
    } catch (...) {
        reportDetachedFailure(what, currentExceptionText());
    }
}
} // namespace detail

// Starts without awaiting: the task runs on; a failure is reported with `what`.
template <typename T> void startDetached(QCoro::Task<T> &&task, const QString &what) {
    detail::runDetached(std::move(task), what);
}

// Completes after `ms` on the application clock.
QCoro::Task<void> delay(qint64 ms);

// Many callers, one running operation: while an operation runs, further
// callers await its outcome instead of starting another.
template <typename T = void> class SingleFlight {
public:
    bool isRunning() const { return _current != nullptr; }

    QCoro::Task<T> run(std::function<QCoro::Task<T>()> operation) {
        if (_current) {
            auto flight = *_current;
            co_return co_await flight;
        }
        auto flight = std::make_shared<Deferred<T>>();
        _current = flight;
        const LifetimeToken lifetime = _lifetime.token();
        try {
            if constexpr (std::is_void_v<T>) {
                co_await operation();
                if (lifetime.alive() && _current == flight) _current.reset();
                flight->resolve();
            } else {
                T value = co_await operation();
                if (lifetime.alive() && _current == flight) _current.reset();
                flight->resolve(value);
                co_return value;
            }
        } catch (...) {
            if (lifetime.alive() && _current == flight) _current.reset();
            flight->reject(std::current_exception());
            throw;
        }
    }

    ~SingleFlight() { _lifetime.expire(); }

private:
    std::shared_ptr<Deferred<T>> _current;
    LifetimeGuard _lifetime;
};

// Runs operations one at a time in call order. Each starts after the previous
// one settled, whatever its outcome; a failure reaches only its own caller.
class SerialChain {
public:
    template <typename T> QCoro::Task<T> run(std::function<QCoro::Task<T>()> operation) {
        Deferred<void> previous = _tail;
        Deferred<void> mine;
        _tail = mine;
        ++*_pending;
        auto pending = _pending;
        struct Settle {
            Deferred<void> deferred;
            std::shared_ptr<int> pending;
            ~Settle() {
                --*pending;
                deferred.resolve();
            }
        } settle{mine, pending};
        co_await previous.settled();
        co_return co_await operation();
    }

    // Operations queued or running.
    int pending() const { return *_pending; }

private:
    Deferred<void> _tail = [] {
        Deferred<void> done;
        done.resolve();
        return done;
    }();
    std::shared_ptr<int> _pending = std::make_shared<int>(0);
};

// One serial chain per key; a key's chain is forgotten once it is idle.
class KeyedChains {
public:
    template <typename T> QCoro::Task<T> run(QString key, std::function<QCoro::Task<T>()> operation) {
        auto chain = _chains[key];
        if (!chain) {
            chain = std::make_shared<SerialChain>();
            _chains[key] = chain;
        }
        struct Forget {
            LifetimeToken lifetime;
            std::map<QString, std::shared_ptr<SerialChain>> &map;
            QString key;
            std::shared_ptr<SerialChain> chain;
            ~Forget() {
                if (!lifetime.alive()) return;
                auto it = map.find(key);
                // The chain counts this operation as pending until the
                // destructor of its own guard has run, so 1 means idle now.
                if (it != map.end() && it->second == chain && chain->pending() <= 1) map.erase(it);
            }
        } forget{_lifetime.token(), _chains, key, chain};
        co_return co_await chain->run<T>(std::move(operation));
    }

    bool hasChain(const QString &key) const { return _chains.count(key) != 0; }

    ~KeyedChains() { _lifetime.expire(); }

private:
    std::map<QString, std::shared_ptr<SerialChain>> _chains;
    LifetimeGuard _lifetime;
};

// Awaits `task` for at most `ms` on the application clock; past that it raises
// TimeoutError with `what` (the task itself runs on, its outcome discarded).
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, qint64 ms, std::string what = "Operation timed out") {
    Deferred<T> outcome;
    auto timer = Clock::instance().schedule(
        ms, [outcome, what]() mutable { outcome.reject(std::make_exception_ptr(TimeoutError(what))); });
    [](QCoro::Task<T> inner, Deferred<T> out) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await inner;
                out.resolve();
            } else {
                out.resolve(co_await inner);
            }
        } catch (...) {
            out.reject(std::current_exception());
        }
    }(std::move(task), outcome);
    try {
        if constexpr (std::is_void_v<T>) {
            co_await outcome;
            Clock::instance().cancel(timer);
        } else {
            T value = co_await outcome;
            Clock::instance().cancel(timer);
            co_return value;
        }
    } catch (...) {
        Clock::instance().cancel(timer);
        throw;
    }
}

// Error raised on the UI thread for a routine that failed on the worker.
class BackgroundError : public std::runtime_error {
public:
    explicit BackgroundError(const std::string &what) : std::runtime_error(what) {}
};

// Runs `routine(args...)` on the background worker pool with copies of the
// arguments, and completes on the awaiting thread with its result or error.
template <typename F, typename... Args>
auto runInBackground(F routine, Args... args) -> QCoro::Task<std::invoke_result_t<F, Args...>> {
    using R = std::invoke_result_t<F, Args...>;
    using Outcome =
        std::conditional_t<std::is_void_v<R>, std::variant<std::monostate, std::string>, std::variant<R, std::string>>;
    QFuture<Outcome> future =
        QtConcurrent::run([routine = std::move(routine), ... args = std::move(args)]() mutable -> Outcome {
            try {
                if constexpr (std::is_void_v<R>) {
                    routine(std::move(args)...);
                    return Outcome{std::monostate{}};
                } else {
                    return Outcome{std::in_place_index<0>, routine(std::move(args)...)};
                }
            } catch (const std::exception &e) {
                return Outcome{std::in_place_index<1>, std::string(e.what())};
            } catch (...) {
                return Outcome{std::in_place_index<1>, std::string("Unknown error")};
            }
        });
    Outcome outcome = co_await future;
    if (outcome.index() == 1) throw BackgroundError(std::get<1>(outcome));
    if constexpr (!std::is_void_v<R>) co_return std::move(std::get<0>(outcome));
}

} // namespace cv
