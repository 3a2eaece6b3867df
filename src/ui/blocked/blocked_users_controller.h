#pragma once
// The blocked users screen's state: the identities the user blocked, read
// once when the screen opens, and unblocking one. A list that could not be
// read is an error with a retry, never "no one blocked".

#include <QList>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/account/blocked_user.h"
#include "ui/runtime/safe_controller.h"

namespace cv::ui {

struct BlockedUsersPorts {
    // None when the list could not be read.
    std::function<QCoro::Task<std::optional<QList<BlockedUser>>>()> fetch;
    // True when the server confirmed.
    std::function<QCoro::Task<bool>(QString identityUuid)> unblock;
};

class BlockedUsersController : public chat::SafeController {
public:
    enum class Load { loading, failed, ready };

    Load load() const { return _load; }
    const QList<BlockedUser> &users() const { return _users; }
    bool isUnblocking(const QString &identityUuid) const { return _unblocking.contains(identityUuid); }
    // Bumped whenever entries leave the list, so the screen runs the entrance again.
    int removals() const { return _removals; }

    // Told the result of each unblock: "<nickname> unblocked." or an error.
    void setNoticeHandler(std::function<void(QString message, bool error)> handler) { _notice = std::move(handler); }

    void retry();
    // Nothing while the same entry is being unblocked.
    QCoro::Task<void> unblock(BlockedUser user);

protected:
    void start() override;

private:
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    explicit BlockedUsersController(BlockedUsersPorts ports) : _ports(std::move(ports)) {}

    QCoro::Task<void> _refresh();
    void _tell(const QString &message, bool error);

    BlockedUsersPorts _ports;
    QList<BlockedUser> _users;
    Load _load = Load::loading;
    QSet<QString> _unblocking;
    int _removals = 0;
    std::function<void(QString, bool)> _notice;
};

} // namespace cv::ui
