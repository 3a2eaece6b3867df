#pragma once
// Runs a task to completion inside a nested event loop, for tests. Unlike
// QCoro::waitFor, a failure of the task is rethrown here instead of hanging.

#include <QEventLoop>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace cv::test {

template <typename T> T runTask(QCoro::Task<T> &&task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    // The outputs live on this frame, which waits for the body to finish.
    auto body = [](QCoro::Task<T> inner, QEventLoop *l, bool *finished, std::exception_ptr *err,
                   decltype(value) *out) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await inner;
            } else {
                *out = co_await inner;
            }
        } catch (...) {
            *err = std::current_exception();
        }
        *finished = true;
        l->quit();
    };
    body(std::move(task), &loop, &done, &error, &value);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

// Processes pending events until `condition` holds or `timeoutMs` passes.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// Folder with the test vectors (tests/testdata in the source tree).
QString testDataDir();

} // namespace cv::test
