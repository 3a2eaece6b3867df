#pragma once
// Accounts made directly in the local backend's state, for the users of a
// test that do not sign in through the Google stand-in, and the REST session
// that speaks for them.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/backend_server.h"
#include "data/services/api/api_session.h"

namespace cv::e2e {

// Adds the account "<name>-account" with the Google account "sub-<name>"
// ("<name>@example.test"); answers its uuid.
QString addBackendAccount(backend::BackendServer &server, const QString &name);
// A new session of the account; answers its access token.
QString issueAccessToken(backend::BackendServer &server, const QString &accountUuid);

// One access token for every request, never refreshed.
class FixedTokenSession : public ApiSession {
public:
    explicit FixedTokenSession(QString token) : _token(std::move(token)) {}
    // A copy: the token serves every request.
    QCoro::Task<std::optional<QString>> accessToken() override { co_return QString(_token); }
    QCoro::Task<RefreshOutcome> refreshSessionOutcome() override { co_return RefreshOutcome::failed; }
    QCoro::Task<void> logout() override { co_return; }

private:
    QString _token;
};

} // namespace cv::e2e
