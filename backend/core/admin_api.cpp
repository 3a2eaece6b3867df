/*
 * Maps one POST route to the moderation calls of BackendServer. A request must pass the key check
 * before its body is parsed; then the account name is resolved to a uuid, and the last path
 * segment picks the call. The server does the actual work, and its empty results become 404 here.
 */
#include "core/admin_api.h"

#include "core/api.h"
#include "core/backend_server.h"

namespace cv::backend {

namespace {

// Compared as hashes so the comparison's time says nothing about the key.
bool keyMatches(const QByteArray &given, const QString &key) { return sha256Hex(given) == sha256Hex(key.toUtf8()); }

// Tries the name as a uuid first, then scans the accounts for an e-mail that may differ in letter
// case. An empty string means that neither matched.
QString accountNamed(BackendState &state, const QString &name) {
    if (state.account(name)) return name;
    for (const Account &account : std::as_const(state.accounts))
        if (account.email.compare(name, Qt::CaseInsensitive) == 0) return account.uuid;
    return {};
}

HttpResponse command(BackendServer &server, const HttpRequest &request) {
    const QString key = server.context().options.adminKey;
    // This test must stay ahead of keyMatches, because an empty key would equal an empty header
    // value.
    if (key.isEmpty()) return HttpResponse::error(404, QStringLiteral("No such endpoint"));
    if (!keyMatches(request.header(kAdminKeyHeader), key))
        return HttpResponse::error(403, QStringLiteral("Wrong admin key"));
    const Json body = parseJsonObject(request.body);
    const QString account = accountNamed(server.state(), requireString(body, "account"));
    if (account.isEmpty()) return HttpResponse::error(404, QStringLiteral("Unknown account"));
    const QString reviewId = optionalString(body, "review_id").value_or(QString());
    const QString name = request.param(0);
    Json answer = {{"account", str(account)}};
    if (name == QLatin1String("ban") || name == QLatin1String("unban")) {
        name == QLatin1String("ban") ? server.banAccount(account) : server.unbanAccount(account);
    } else if (name == QLatin1String("remove-identity")) {
        if (!server.removeIdentityByModeration(account))
            return HttpResponse::error(404, QStringLiteral("The account has no identity"));
    } else if (name == QLatin1String("approve-photo") || name == QLatin1String("reject-photo")) {
        const auto review = name == QLatin1String("approve-photo") ? server.approvePhotoByModeration(account, reviewId)
                                                                   : server.rejectPhotoByModeration(account, reviewId);
        if (!review) return HttpResponse::error(404, QStringLiteral("No such photo under review"));
        // The server reports the photo it acted on, so a caller who sent no review id learns which
        // one was chosen.
        answer["review_id"] = str(*review);
    } else {
        return HttpResponse::error(404, QStringLiteral("Unknown admin command"));
    }
    return HttpResponse::json(200, answer);
}

} // namespace

void registerAdminApi(Router &router, BackendServer &server) {
    router.add("POST", QStringLiteral("/admin/{}"), [&server](HttpRequest &r) { return command(server, r); });
}

} // namespace cv::backend
