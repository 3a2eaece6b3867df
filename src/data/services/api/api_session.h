#pragma once
// What the REST client needs from the backend session of the active account.
// AuthService is the real one; tests fake it.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace cv {

enum class RefreshOutcome {
    // A new token pair was obtained and stored.
    refreshed,
    // The backend rejected the refresh token (400, 401 or 403): the session is over.
    rejected,
    // No new token this time (no stored refresh token, network failure, time
    // limit, 408, 429, 5xx, storage failure); the session may still be good
    // later.
    failed,
};

class ApiSession {
public:
    virtual ~ApiSession() = default;
    virtual QCoro::Task<std::optional<QString>> accessToken() = 0;
    // One refresh shared by every concurrent caller.
    virtual QCoro::Task<RefreshOutcome> refreshSessionOutcome() = 0;
    virtual QCoro::Task<void> logout() = 0;
    // The account the session speaks for now; "" for a session that never
    // changes account. A request whose account is no longer the active one
    // when its answer comes is neither refreshed nor resent.
    virtual QString accountScope() const { return {}; }
};

} // namespace cv
