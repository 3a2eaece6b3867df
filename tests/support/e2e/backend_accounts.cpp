/*
 * Writes accounts straight into the backend's state, so no sign-in has to run, and has the
 * backend's own context issue their sessions.
 */
#include "support/e2e/backend_accounts.h"

namespace cv::e2e {

QString addBackendAccount(backend::BackendServer &server, const QString &name) {
    backend::Account account;
    account.uuid = name + QStringLiteral("-account");
    account.googleSub = QStringLiteral("sub-") + name;
    account.email = name + QStringLiteral("@example.test");
    account.createdMs = server.context().nowMs();
    server.state().accounts.insert(account.uuid, account);
    // The state finds accounts by uuid and by Google subject, so both maps are filled together.
    server.state().accountByGoogleSub.insert(account.googleSub, account.uuid);
    return account.uuid;
}

QString issueAccessToken(backend::BackendServer &server, const QString &accountUuid) {
    return QString::fromStdString(server.context().issueSession(accountUuid)["access_token"].get<std::string>());
}

} // namespace cv::e2e
