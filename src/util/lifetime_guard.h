#pragma once
// Tells work that runs later (a timer, a queued operation, a callback handed
// to another object, a coroutine resuming after co_await) whether the object
// that started it still exists.
//
// Give the owner a `LifetimeGuard _lifetime;` member, call `_lifetime.expire()`
// first thing in its destructor (so nothing its teardown sets off sees it
// alive), and take the token where the work is queued, never inside the work
// itself (by then `this` may be gone):
//
//   _timer = schedule(ms, _lifetime.guard([this] { onTimeout(); }));  // skipped once gone
//   _chain.run(_lifetime.guard([this] { return step(); }));           // a task: T{} once gone
//
//   QCoro::Task<void> Owner::fetch() {
//       const LifetimeToken lifetime = _lifetime.token();  // a task starts at once: still the call site
//       const Reply reply = co_await _api->get(url);
//       if (!lifetime.alive()) co_return;                   // after every co_await
//       ...
//   }
//
// Single-threaded: tokens are checked on the thread that owns the guard.

#include <memory>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

namespace cv {

// A weak handle on the owner's lifetime; a default token is never alive.
class LifetimeToken {
public:
    LifetimeToken() = default;

    bool alive() const { return !_flag.expired(); }

private:
    friend class LifetimeGuard;
    explicit LifetimeToken(std::weak_ptr<const bool> flag) : _flag(std::move(flag)) {}

    std::weak_ptr<const bool> _flag;
};

namespace detail {
template <typename> struct TaskResult { static constexpr bool isTask = false; };
template <typename T> struct TaskResult<QCoro::Task<T>> {
    static constexpr bool isTask = true;
    using type = T;
};

template <typename T, typename Start> QCoro::Task<T> startWhileAlive(LifetimeToken lifetime, Start start) {
    if constexpr (std::is_void_v<T>) {
        if (!lifetime.alive()) co_return;
        co_await start();
    } else {
        if (!lifetime.alive()) co_return T{};
        co_return co_await start();
    }
}
} // namespace detail

class LifetimeGuard {
public:
    LifetimeGuard() = default;
    // A copy of the owner is another object with a lifetime of its own.
    LifetimeGuard(const LifetimeGuard &) : LifetimeGuard() {}
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): takes nothing from the source, so self-assignment is a no-op
    LifetimeGuard &operator=(const LifetimeGuard &) { return *this; }

    LifetimeToken token() const { return LifetimeToken(_flag); }

    // Every token taken so far reports the owner gone; idempotent.
    void expire() { _flag.reset(); }

    // `f` wrapped to run only while the owner lives. A callback returning
    // nothing is then skipped; one returning a QCoro::Task<T> gives a task
    // that completes at once with T{} instead.
    template <typename F> auto guard(F f) const {
        return [lifetime = token(), f = std::move(f)](auto &&...args) mutable {
            using R = std::invoke_result_t<F &, decltype(args)...>;
            if constexpr (detail::TaskResult<R>::isTask) {
                using T = typename detail::TaskResult<R>::type;
                return detail::startWhileAlive<T>(
                    lifetime, [f, ... copies = std::forward<decltype(args)>(args)]() mutable { return f(copies...); });
            } else {
                static_assert(std::is_void_v<R>, "guard() wraps callbacks that return nothing or a task");
                if (lifetime.alive()) f(std::forward<decltype(args)>(args)...);
            }
        };
    }

private:
    std::shared_ptr<const bool> _flag = std::make_shared<const bool>(true);
};

} // namespace cv
