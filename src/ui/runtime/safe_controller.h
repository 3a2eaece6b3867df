#pragma once
// The base of every per-screen controller: a change notifier that stays
// silent once disposed, so work that finishes after its screen closed (a
// send, a decryption, a timer, a network answer) can notify without harm.
//
// Notifications are coalesced: any number of notifyListeners() calls in one
// turn of the event loop reach each listener once, at the start of the next
// turn. A burst of incoming frames therefore rebuilds a screen once.
//
// Controllers are owned by shared pointers and built by makeController(),
// which calls start() after construction, so a constructor never makes a
// virtual call and asynchronous work can take a lifetime token of a fully
// built object. Coroutines check `stillLive(token)` after every co_await.

#include <QtGlobal>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "util/lifetime_guard.h"

namespace cv::chat {

class SafeController {
public:
    using ListenerId = quint64;
    using Listener = std::function<void()>;

    SafeController() = default;
    virtual ~SafeController();
    SafeController(const SafeController &) = delete;
    SafeController &operator=(const SafeController &) = delete;

    // Listeners run on the UI thread, at most once per event-loop turn.
    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);

    // Asks for one notification on the next turn; nothing once disposed.
    // Subclasses may override it to drop derived caches, then call this.
    virtual void notifyListeners();
    // Delivers a pending notification now (tests; before painting).
    void flushNotifications();
    bool hasPendingNotification() const { return _notifyPending; }
    // Notifications delivered so far (one per turn with changes).
    quint64 deliveredNotifications() const { return _delivered; }

    // Releases listeners; later notifications are dropped. Subclasses
    // release their own timers and subscriptions first and call this last.
    virtual void dispose();
    bool isDisposed() const { return _disposed; }

protected:
    // Runs once, right after construction, from makeController().
    virtual void start() {}

    // Taken where asynchronous work starts; see stillLive().
    LifetimeToken lifetimeToken() const { return _lifetime.token(); }
    // The controller exists and has not been disposed (disposal ends every
    // token). Static, so that checking never touches a controller already gone.
    static bool stillLive(const LifetimeToken &token) { return token.alive(); }
    // Callbacks that run only while the controller exists.
    template <typename F> auto guarded(F f) const { return _lifetime.guard(std::move(f)); }

private:
    template <typename T, typename... Args> friend std::shared_ptr<T> makeController(Args &&...args);
    void _deliver();

    struct Entry {
        ListenerId id;
        Listener listener;
    };
    std::vector<Entry> _listeners;
    ListenerId _nextId = 1;
    bool _disposed = false;
    bool _notifyPending = false;
    quint64 _delivered = 0;
    LifetimeGuard _lifetime;
};

// Builds a controller and starts it. The only way controllers are made.
template <typename T, typename... Args> std::shared_ptr<T> makeController(Args &&...args) {
    std::shared_ptr<T> controller(new T(std::forward<Args>(args)...));
    static_cast<SafeController &>(*controller).start();
    return controller;
}

} // namespace cv::chat
