#pragma once
// The one authenticated REST client of the process. Every request carries the
// bearer token of the active account (when there is one), this device's id and
// the JSON content type; the answer's status and headers must arrive within
// 30 s. A 403 "account_banned" sends the user to "/banned". A 401 refreshes the
// session once for all waiting requests and repeats a non-multipart request
// with the new token; when the backend rejects the refresh token the account
// is signed out and the login shown. An answer that arrives after the account
// was switched is handed back as it is: no ban route, refresh, sign-out or
// resend in the next account's name. Error statuses are answered, not raised;
// TransportError and TimeoutError reach the caller.

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "data/services/api/api_session.h"
#include "data/services/api/http_message.h"
#include "data/services/api/http_transport.h"
#include "util/async.h"
#include "util/json.h"
#include "util/lifetime_guard.h"

namespace cv {

// The collaborators of the client that live in other services.
struct ApiClientHooks {
    // This device's id (DeviceIdentity.ensure).
    std::function<QCoro::Task<QString>()> deviceId;
    // Replaces the whole navigation stack with the route.
    std::function<void(const QString &route)> replaceAllRoutes;
    // Forced logout: presence and the live connection go down first.
    std::function<void()> disconnectPresence;
    std::function<void()> disconnectLiveConnection;
};

class ApiClient {
public:
    static constexpr qint64 kHeadersTimeoutMs = 30'000;

    ApiClient(std::shared_ptr<ApiSession> session, ApiClientHooks hooks,
              std::shared_ptr<HttpTransport> transport = std::make_shared<HttpTransport>());
    ~ApiClient();

    QCoro::Task<HttpResponse> send(HttpRequest request);

    QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers = {});
    // A null body sends no body.
    QCoro::Task<HttpResponse> post(QUrl url, Json body = nullptr, HttpHeaders headers = {});
    QCoro::Task<HttpResponse> put(QUrl url, Json body = nullptr, HttpHeaders headers = {});
    QCoro::Task<HttpResponse> patch(QUrl url, Json body = nullptr, HttpHeaders headers = {});
    QCoro::Task<HttpResponse> deleteResource(QUrl url, Json body = nullptr, HttpHeaders headers = {});

    // Runs presence and live-connection disconnect, logout and "/login" once
    // for every request that needs it at the same time.
    QCoro::Task<void> forceLogout();

private:
    QCoro::Task<HttpResponse> _request(QByteArray method, QUrl url, Json body, HttpHeaders headers);
    QCoro::Task<void> _runForcedLogout();
    void _navigate(const QString &route);

    std::shared_ptr<ApiSession> _session;
    ApiClientHooks _hooks;
    std::shared_ptr<HttpTransport> _transport;
    SingleFlight<void> _forcedLogout;
    LifetimeGuard _lifetime;
};

} // namespace cv
