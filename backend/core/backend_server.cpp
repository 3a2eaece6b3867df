/*
 * Wires the HTTP server, router, STOMP broker and shared context into one object. HTTP requests
 * pass through _handle to the router, whose routes work on the context, and upgrade requests go to
 * the broker. With a state path set, context changes start a timer that ends in saveState, and
 * start reads the file back before it listens. The moderation calls change the state first and
 * then, except for an approval, notify the account's live sessions through the broker.
 */
#include "core/backend_server.h"

#include <QFile>
#include <QSaveFile>

#include "core/admin_api.h"
#include "core/api.h"
#include "core/live_routes.h"

namespace cv::backend {

BackendServer::BackendServer(BackendOptions options, QObject *parent)
    : QObject(parent), _context(std::move(options)), _broker(_context) {
    registerAuthApi(_router, _context);
    registerGoogleStandIn(_router, _context);
    registerIdentityApi(_router, _context, _broker);
    registerRouletteApi(_router, _context);
    registerLikesApi(_router, _context);
    registerChatApi(_router, _context);
    registerProfileApi(_router, _context);
    registerAccountApi(_router, _context, _broker);
    registerDiagnosticsApi(_router, _context);
    registerKeysApi(_router, _context);
    registerMediaApi(_router, _context);
    registerDriveApi(_router, _context);
    registerExportApi(_router, _context);
    registerPhotoReviewApi(_router, _context);
    registerAdminApi(_router, *this);
    registerArchiveApi(_router, _context);
    _http.setHandler([this](HttpRequest &request) { return _handle(request); });
    registerLiveChat(_broker, _context);
    registerLiveSafespace(_broker, _context);
    registerSessionReset(_broker, _context);
    registerSafespaceApi(_router, _context, _broker);
    _http.setUpgradeHandler(
        [this](QTcpSocket *socket, const HttpRequest &request) { return _broker.takeUpgrade(socket, request); });

    // Changes are written in one go shortly after they happen.
    _saveTimer.setSingleShot(true);
    // A change restarts the countdown: changes at 0 and 300 ms lead to one write at about 800 ms.
    _saveTimer.setInterval(500);
    connect(&_saveTimer, &QTimer::timeout, this, [this] { saveState(); });
    if (!_context.options.statePath.isEmpty()) _context.onChanged = [this] { _saveTimer.start(); };
}

BackendServer::~BackendServer() {
    // An active timer means a change is not on disk yet.
    if (_saveTimer.isActive()) saveState();
}

bool BackendServer::start(QString *error) {
    const QString path = _context.options.statePath;
    // A path whose file does not exist yet is no error: the server starts with the state it has.
    if (!path.isEmpty() && QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            return false;
        }
        const QByteArray bytes = file.readAll();
        // The last argument turns exceptions off; broken or empty input gives a discarded value,
        // which is not an object and fails the next check.
        Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        if (!json.is_object()) {
            if (error) *error = QStringLiteral("%1 is not a state file").arg(path);
            return false;
        }
        // Loading replaces the whole state, so it happens before listening, and pointers taken
        // from the old state are void.
        _context.state = BackendState::fromJson(json);
    }
    if (!_http.listen(_context.options.address, _context.options.port)) {
        if (error)
            *error = _context.options.address.isLoopback() ? _http.errorString()
                                                           : QStringLiteral("only loopback addresses are allowed");
        return false;
    }
    // With port 0 the system picks the port, so the URL is known only once listening has
    // succeeded.
    _context.setBaseUrl(baseUrl());
    return true;
}

void BackendServer::stop() { _http.close(); }

QString BackendServer::baseUrl() const {
    QString host = _context.options.address.toString();
    // Brackets keep an IPv6 address's colons apart from the one before the port.
    if (_context.options.address.protocol() == QAbstractSocket::IPv6Protocol) host = u'[' + host + u']';
    return QStringLiteral("http://%1:%2").arg(host).arg(port());
}

bool BackendServer::banAccount(const QString &accountUuid) {
    Account *account = _context.state.account(accountUuid);
    if (!account) return false;
    account->banned = true;
    _context.changed();
    // Open sessions learn it at once; from now on they, and new ones, hear
    // only the admin queue.
    _broker.sendToUser(accountUuid, StompBroker::kAdminQueue, {{"type", "ACCOUNT_BANNED"}});
    return true;
}

bool BackendServer::unbanAccount(const QString &accountUuid) {
    Account *account = _context.state.account(accountUuid);
    if (!account) return false;
    account->banned = false;
    _context.changed();
    _broker.sendToUser(accountUuid, StompBroker::kAdminQueue, {{"type", "ACCOUNT_UNBANNED"}});
    return true;
}

bool BackendServer::removeIdentityByModeration(const QString &accountUuid) {
    const IdentityRecord *identity = _context.state.identityOfAccount(accountUuid);
    if (!identity) return false;
    // The ended matches come back as copies because their records are gone when announceUnmatch
    // needs them.
    const QList<MatchRecord> ended = _context.state.deleteIdentity(identity->id);
    _context.changed();
    for (const MatchRecord &match : ended)
        announceUnmatch(_broker, match);
    _broker.sendToUser(accountUuid, StompBroker::kAdminQueue, {{"type", "IDENTITY_DELETED"}});
    return true;
}

std::optional<QString> BackendServer::approvePhotoByModeration(const QString &accountUuid, const QString &reviewId) {
    return approvePhoto(_context, accountUuid, reviewId);
}

std::optional<QString> BackendServer::rejectPhotoByModeration(const QString &accountUuid, const QString &reviewId) {
    const std::optional<QString> rejected = rejectPhoto(_context, accountUuid, reviewId);
    // The notice carries the id rejectPhoto returned, since reviewId may be empty.
    if (rejected)
        _broker.sendToUser(accountUuid, StompBroker::kAdminQueue,
                           {{"type", "PHOTO_REJECTED"}, {"review_uuid", str(*rejected)}});
    return rejected;
}

bool BackendServer::saveState(QString *error) {
    // Stopping the timer first drops a pending write that this one makes needless; after a failure
    // the next change starts it again.
    _saveTimer.stop();
    const QString path = _context.options.statePath;
    if (path.isEmpty()) return true;
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed save
    // leaves the old file as it was; commit also reports an earlier write error.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QByteArray::fromStdString(_context.state.toJson().dump(1)));
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

HttpResponse BackendServer::_handle(HttpRequest &request) {
    // The observer runs before routing, so what it changes in the state is seen by the route.
    if (_requestObserver) _requestObserver(request);
    return _router.dispatch(request);
}

} // namespace cv::backend
