#pragma once
// The stand-in backend as one object: it listens on a loopback address, serves
// every area's routes, and optionally keeps its state in a JSON file. Tests
// start it in-process on port 0.

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/backend_context.h"
#include "core/http_server.h"
#include "core/router.h"
#include "core/stomp_broker.h"

namespace cv::backend {

class BackendServer : public QObject {
    Q_OBJECT
public:
    explicit BackendServer(BackendOptions options, QObject *parent = nullptr);
    ~BackendServer() override;

    // Loads the state file (when set) and starts listening. On failure answers
    // false with a reason in `error`.
    bool start(QString *error = nullptr);
    void stop();
    quint16 port() const { return _http.port(); }
    // "http://<address>:<port>", the address to give clients.
    QString baseUrl() const;

    BackendContext &context() { return _context; }
    BackendState &state() { return _context.state; }

    // The next Google authorization consents as this account (tests with
    // several users; otherwise the default account or the "login_hint").
    void queueGoogleConsent(const QString &email) { _context.queuedGoogleEmails.enqueue(email); }
    // Suspends an account: its REST requests get the ban answer, its live
    // sessions an "ACCOUNT_BANNED" notice on "/user/queue/admin".
    bool banAccount(const QString &accountUuid);
    // Lifts the suspension; live sessions get an "ACCOUNT_UNBANNED" notice.
    bool unbanAccount(const QString &accountUuid);
    // Moderation deletes the account's identity; live sessions get an
    // "IDENTITY_DELETED" notice. False when the account has none.
    bool removeIdentityByModeration(const QString &accountUuid);
    // Moderation of a photo held for review (BackendOptions::photoReview): the
    // one with `reviewId`, or the account's oldest waiting one when it is
    // empty. Rejection sends {"type":"PHOTO_REJECTED","review_uuid"} on the
    // admin queue. Answer the review id, or nothing when there is no such photo.
    std::optional<QString> approvePhotoByModeration(const QString &accountUuid, const QString &reviewId = {});
    std::optional<QString> rejectPhotoByModeration(const QString &accountUuid, const QString &reviewId = {});
    // Writes the state file now (when one is set).
    bool saveState(QString *error = nullptr);

    // The live connection: the STOMP broker at "/ws".
    StompBroker &broker() { return _broker; }
    // Replaces the broker as the taker of upgrade requests (tests of the HTTP layer).
    void setUpgradeHandler(HttpServer::UpgradeHandler handler) { _http.setUpgradeHandler(std::move(handler)); }

    // Tests: sees every request just before it is answered, to act at an
    // exact moment of a client's flow.
    using RequestObserver = std::function<void(const HttpRequest &)>;
    void setRequestObserver(RequestObserver observer) { _requestObserver = std::move(observer); }

private:
    HttpResponse _handle(HttpRequest &request);

    BackendContext _context;
    Router _router;
    HttpServer _http;
    StompBroker _broker;
    QTimer _saveTimer;
    RequestObserver _requestObserver;
};

} // namespace cv::backend
