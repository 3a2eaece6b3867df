/*
 * Loads the blocked users and drops an entry once its unblock is confirmed. Each coroutine checks
 * its token after the await and before it touches a member, as the controller may be gone by then.
 * Listeners are told after the state is complete.
 */
#include "ui/blocked/blocked_users_controller.h"

#include "data/services/core/logger.h"
#include "util/async.h"

namespace cv::ui {

void BlockedUsersController::start() { startDetached(_refresh(), QStringLiteral("Blocked users")); }

void BlockedUsersController::retry() {
    if (_load != Load::failed) return;
    // Set before the refresh starts, so a second retry stops at the check above.
    _load = Load::loading;
    notifyListeners();
    startDetached(_refresh(), QStringLiteral("Blocked users"));
}

QCoro::Task<void> BlockedUsersController::_refresh() {
    const LifetimeToken token = lifetimeToken();
    // Stays empty when there is no fetch port, when the port gives none and when it throws; each
    // of these ends as failed.
    std::optional<QList<BlockedUser>> listed;
    try {
        if (_ports.fetch) listed = co_await _ports.fetch();
    } catch (...) {
        Logger::error(QStringLiteral("Blocked users failed"), currentExceptionText());
    }
    if (!stillLive(token)) co_return;
    if (listed) {
        _users = *listed;
        _load = Load::ready;
    } else {
        _load = Load::failed;
    }
    notifyListeners();
}

QCoro::Task<void> BlockedUsersController::unblock(BlockedUser user) {
    if (_load != Load::ready || !_ports.unblock || _unblocking.contains(user.identityUuid)) co_return;
    const LifetimeToken token = lifetimeToken();
    // Marked per identity, so different entries can be unblocked side by side.
    _unblocking.insert(user.identityUuid);
    notifyListeners();
    bool done = false;
    try {
        done = co_await _ports.unblock(user.identityUuid);
    } catch (...) {
        Logger::error(QStringLiteral("Unblock failed"), currentExceptionText());
    }
    if (!stillLive(token)) co_return;
    // Also on failure, so the entry can be tried again.
    _unblocking.remove(user.identityUuid);
    if (done) {
        _users.removeIf([&user](const BlockedUser &shown) { return shown.identityUuid == user.identityUuid; });
        ++_removals;
    }
    notifyListeners();
    if (done)
        _tell(user.nickname + QStringLiteral(" unblocked."), false);
    else
        _tell(QStringLiteral("Could not unblock %1.").arg(user.nickname), true);
}

void BlockedUsersController::_tell(const QString &message, bool error) {
    if (_notice) _notice(message, error);
}

} // namespace cv::ui
