/*
 * Keeps a list of callbacks and tells them of changes through a queued call. notifyListeners()
 * sets a pending flag and posts _deliver(), which clears the flag and then runs a copy of the
 * list. flushNotifications() delivers at once, and the call already posted then returns early
 * unless a new change has set the flag again. dispose() empties the list and expires the lifetime,
 * after which nothing is delivered.
 */
#include "ui/runtime/safe_controller.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

#include "data/services/core/logger.h"

namespace cv::chat {

SafeController::~SafeController() { _lifetime.expire(); }

SafeController::ListenerId SafeController::addListener(Listener listener) {
    const ListenerId id = _nextId++;
    _listeners.push_back({id, std::move(listener)});
    return id;
}

void SafeController::removeListener(ListenerId id) {
    std::erase_if(_listeners, [id](const Entry &entry) { return entry.id == id; });
}

void SafeController::notifyListeners() {
    if (_disposed || _notifyPending) return;
    _notifyPending = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), guarded([this] { _deliver(); }), Qt::QueuedConnection);
}

void SafeController::flushNotifications() { _deliver(); }

void SafeController::_deliver() {
    if (!_notifyPending) return;
    // Cleared before the listeners run, so a change that one of them makes posts a fresh delivery
    // for the next turn.
    _notifyPending = false;
    if (_disposed) return;
    ++_delivered;
    // A listener may remove itself or others while this runs.
    const std::vector<Entry> listeners = _listeners;
    for (const Entry &entry : listeners) {
        const bool registered =
            std::any_of(_listeners.begin(), _listeners.end(), [&entry](const Entry &e) { return e.id == entry.id; });
        if (!registered || _disposed) continue;
        try {
            entry.listener();
        } catch (const std::exception &error) {
            Logger::error(QStringLiteral("Controller listener failed"), QString::fromUtf8(error.what()));
        } catch (...) {
            // Thrown into the event loop it would end the program.
            Logger::error(QStringLiteral("Controller listener failed"));
        }
    }
}

void SafeController::dispose() {
    _disposed = true;
    _notifyPending = false;
    _listeners.clear();
    // Work still under way sees the controller gone from here on.
    _lifetime.expire();
}

} // namespace cv::chat
