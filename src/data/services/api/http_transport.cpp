/*
 * Runs HTTP exchanges as coroutines on top of Qt's signals. sendChecked loops over the hops: it
 * asks the address check, calls _exchange and lets redirectedRequest decide whether another
 * request follows. _exchange starts a reply and turns its signals into two Deferred values to wait
 * on, while timers and a size check may abort it. Shared flags record why it was aborted, and they
 * are read before the reply itself.
 */
#include "data/services/api/http_transport.h"

#include "data/services/api/http_redirect.h"

#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QPointer>

#include "util/async.h"
#include "util/clock.h"
#include "util/deferred.h"

namespace cv {

HttpTransport::HttpTransport() : _manager(std::make_unique<QNetworkAccessManager>()) {}
HttpTransport::~HttpTransport() = default;

namespace {

QNetworkReply *start(QNetworkAccessManager &manager, const HttpRequest &request) {
    QNetworkRequest outgoing(request.url);
    // Redirects are followed in send(), where credentials are kept to their origin.
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : request.headers)
        outgoing.setRawHeader(name, value);
    // Qt gets a raw pointer here, so the multipart object must outlive the transfer; _exchange
    // keeps it alive through its own copy of the request.
    if (request.multipart) return manager.sendCustomRequest(outgoing, request.method, request.multipart.get());
    // Other methods without a body, such as an empty POST, go through sendCustomRequest below.
    if (request.body.isEmpty()) {
        if (request.method == "GET") return manager.get(outgoing);
        if (request.method == "DELETE") return manager.deleteResource(outgoing);
        if (request.method == "HEAD") return manager.head(outgoing);
    }
    return manager.sendCustomRequest(outgoing, request.method, request.body);
}

bool hasStatus(QNetworkReply *reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); }

// Network-layer failures (connection refused, closed, timed out...) carry
// codes below 100; higher codes describe an HTTP answer that did arrive.
bool brokeOff(QNetworkReply::NetworkError error) { return error > QNetworkReply::NoError && error < 100; }

} // namespace

QCoro::Task<HttpResponse> HttpTransport::send(HttpRequest request, HttpLimits limits) {
    co_return co_await sendChecked(std::move(request), limits, {});
}

QCoro::Task<HttpResponse> HttpTransport::sendChecked(HttpRequest request, HttpLimits limits, AddressCheck allows) {
    const qint64 startedMs = Clock::instance().nowMs();
    for (int redirects = 0;; ++redirects) {
        // An empty `allows`, as send passes it, admits every address. The query and user info are
        // left out of the error text.
        if (allows && !co_await allows(request.url))
            throw AddressRefusedError("Address refused: " +
                                      request.url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toStdString());
        HttpResponse response = co_await _exchange(request, limits);
        std::optional<HttpRequest> next = redirectedRequest(request, response);
        if (!next) co_return response;
        // Ten redirects are followed, so up to eleven requests go out; a further redirect after
        // the eleventh raises.
        if (redirects == kMaxRedirects) throw TransportError("Too many HTTP redirects");
        request = std::move(*next);
        if (limits.completeWithinMs) {
            const qint64 left = *limits.completeWithinMs - (Clock::instance().nowMs() - startedMs);
            if (left <= 0)
                throw TimeoutError("HTTP request timed out: " + request.url.toString(QUrl::RemoveQuery).toStdString());
            limits.completeWithinMs = left;
        }
    }
}

QCoro::Task<HttpResponse> HttpTransport::_exchange(HttpRequest request, HttpLimits limits) {
    // The QPointer turns null if the reply is deleted during an await, hence the checks before
    // each later use.
    QPointer<QNetworkReply> reply = start(*_manager, request);
    const qint64 maxBodyBytes = limits.maxBodyBytes.value_or(kDefaultMaxBodyBytes);
    auto tooLarge = std::make_shared<bool>(false);
    // The announced length or the bytes so far; the reply keeps the body until the end.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, tooLarge, maxBodyBytes](qint64 received, qint64 total) {
                         // Qt reports a total of -1 when the length is unknown, so then only the
                         // received bytes count. With the default bound, an announced 100 MiB is
                         // stopped at the first progress signal.
                         if (*tooLarge || (received <= maxBodyBytes && total <= maxBodyBytes)) return;
                         *tooLarge = true;
                         if (reply) reply->abort();
                     });
    auto timedOut = std::make_shared<bool>(false);
    Deferred<void> headersIn;
    Deferred<void> finished;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, headersIn]() mutable {
        if (reply && hasStatus(reply)) headersIn.resolve();
    });
    // A reply can fail before any header arrives; without resolving headersIn here the first await
    // would never end. After a normal answer this resolves it a second time.
    QObject::connect(reply, &QNetworkReply::finished, reply, [headersIn, finished]() mutable {
        headersIn.resolve();
        finished.resolve();
    });
    // Wakes the coroutine even if the reply is destroyed without finishing; the null check further
    // down then raises.
    QObject::connect(reply, &QObject::destroyed, [headersIn, finished]() mutable {
        headersIn.resolve();
        finished.resolve();
    });
    // The flag is set before abort(), because aborting makes the reply finish and the woken
    // coroutine must already see the reason.
    auto abortOnLimit = [reply, timedOut] {
        *timedOut = true;
        if (reply) reply->abort();
    };
    std::optional<TimerId> headersTimer;
    std::optional<TimerId> completeTimer;
    if (limits.headersWithinMs)
        headersTimer = Clock::instance().schedule(*limits.headersWithinMs, abortOnLimit, reply.data());
    if (limits.completeWithinMs)
        completeTimer = Clock::instance().schedule(*limits.completeWithinMs, abortOnLimit, reply.data());
    auto cancelTimers = [&] {
        if (headersTimer) Clock::instance().cancel(*headersTimer);
        if (completeTimer) Clock::instance().cancel(*completeTimer);
        headersTimer.reset();
        completeTimer.reset();
    };

    co_await headersIn;
    // The headers limit ends here so that a slow body is not cut off; the timer for the whole
    // exchange keeps running.
    if (headersTimer && !*timedOut) {
        Clock::instance().cancel(*headersTimer);
        headersTimer.reset();
    }
    if (!*timedOut) co_await finished;
    cancelTimers();

    // Both flags come before the reply's own error: an aborted reply also reports a cancelled
    // operation and would otherwise surface as a TransportError.
    if (*timedOut) {
        if (reply) reply->deleteLater();
        throw TimeoutError("HTTP request timed out: " + request.url.toString(QUrl::RemoveQuery).toStdString());
    }
    if (*tooLarge) {
        if (reply) reply->deleteLater();
        throw ResponseTooLargeError("HTTP answer larger than " + std::to_string(maxBodyBytes) + " bytes");
    }
    if (!reply) throw TransportError("HTTP request cancelled");
    // deleteLater waits for the event loop and nothing below suspends, so the reply can still be
    // read.
    reply->deleteLater();
    // A 404 has a status and Qt error 203, so it is returned as an answer. A connection closed
    // halfway through the body has a status too, but error 2, and raises.
    if (!hasStatus(reply) || brokeOff(reply->error())) throw TransportError(reply->errorString().toStdString());

    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append({pair.first, pair.second});
    response.body = reply->readAll();
    co_return response;
}

// Rethrowing is the way to learn the type behind an exception_ptr, so `error` must not be null.
// ResponseTooLargeError and AddressRefusedError give false.
bool isUnreachableError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const TransportError &) {
        return true;
    } catch (const TimeoutError &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace cv
