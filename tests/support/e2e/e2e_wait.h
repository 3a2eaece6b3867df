#pragma once
// The waits of the end-to-end tests. Nothing waits for a fixed time: every
// wait runs the event loop until a condition holds, with a time limit.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <QCoreApplication>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "support/task_runner.h"

namespace cv::e2e {

// Long enough for a sanitised build doing key generation and several HTTP
// round trips; reached only when something is broken.
inline constexpr int kWaitMs = 20'000;

struct TaskTimedOut : std::runtime_error {
    TaskTimedOut() : std::runtime_error("the task did not finish in time") {}
};

inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = kWaitMs) {
    return test::waitUntil(condition, timeoutMs);
}

namespace detail {
template <typename T> struct Outcome {
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
};

// The outcome is shared, so a task that outlives its time limit writes into
// memory that still exists.
template <typename T> QCoro::Task<void> track(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            outcome->value = co_await task;
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
} // namespace detail

// Runs the event loop until the task has finished and answers its result;
// rethrows its failure; raises TaskTimedOut after `timeoutMs`.
template <typename T> T finish(QCoro::Task<T> &&task, int timeoutMs = kWaitMs) {
    auto outcome = std::make_shared<detail::Outcome<T>>();
    detail::track(std::move(task), outcome);
    if (!waitFor([&] { return outcome->done; }, timeoutMs)) throw TaskTimedOut();
    if (outcome->error) std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

// Runs the application's event loop and asks it to quit, as the tray, the
// window or a termination signal do, as soon as `ready` holds; answers the
// loop's exit code (1 when `ready` never held).
inline int runUntilQuitWhen(const std::function<bool()> &ready) {
    bool asked = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (asked || !ready()) return;
        asked = true;
        QCoreApplication::quit();
    });
    poll.start();
    QTimer failsafe;
    failsafe.setSingleShot(true);
    QObject::connect(&failsafe, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    failsafe.start(kWaitMs);
    return QCoreApplication::exec();
}

} // namespace cv::e2e
