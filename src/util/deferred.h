#pragma once
// A one-shot result that any number of coroutines can await. Whoever owns the
// work settles it once with a value or an error; every waiter resumes then,
// and a waiter that arrives later gets the settled outcome at once.

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace cv {

namespace detail {
template <typename T> struct DeferredState {
    bool settled = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void resumeAll() {
        auto pending = std::move(waiters);
        waiters.clear();
        for (auto handle : pending)
            handle.resume();
    }
};
} // namespace detail

template <typename T = void> class Deferred {
public:
    Deferred() : _state(std::make_shared<detail::DeferredState<T>>()) {}

    bool isSettled() const { return _state->settled; }

    template <typename U = T>
    requires(!std::is_void_v<U>) void resolve(U value) {
        if (_state->settled) return;
        _state->settled = true;
        _state->value = std::move(value);
        auto keep = _state;
        keep->resumeAll();
    }

    void resolve() requires std::is_void_v<T> {
        if (_state->settled) return;
        _state->settled = true;
        auto keep = _state;
        keep->resumeAll();
    }

    void reject(std::exception_ptr error) {
        if (_state->settled) return;
        _state->settled = true;
        _state->error = std::move(error);
        auto keep = _state;
        keep->resumeAll();
    }

    // Awaiting yields the value (a copy, since several waiters share it) or
    // rethrows the error.
    auto operator co_await() const noexcept {
        struct Awaiter {
            std::shared_ptr<detail::DeferredState<T>> state;
            bool await_ready() const noexcept { return state->settled; }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            T await_resume() const {
                if (state->error) std::rethrow_exception(state->error);
                if constexpr (!std::is_void_v<T>) return *state->value;
            }
        };
        return Awaiter{_state};
    }

    // Waits for the outcome without rethrowing its error.
    QCoro::Task<void> settled() const {
        struct Awaiter {
            std::shared_ptr<detail::DeferredState<T>> state;
            bool await_ready() const noexcept { return state->settled; }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            void await_resume() const noexcept {}
        };
        co_await Awaiter{_state};
    }

private:
    std::shared_ptr<detail::DeferredState<T>> _state;
};

} // namespace cv
