/*
 * Loads media bytes over HTTP along two paths that both accept only status 200 and report
 * transport failures as MediaFetchError. fetch takes addresses that pass isAllowedMediaUrl, adds
 * the session's token for backend addresses and renews it once after a 401. The partner methods
 * meet in _fetchPartner, which sets no credentials and hands the transport a check to run on
 * addresses.
 */
#include "data/services/media/media_fetcher.h"

#include "util/async.h"

namespace cv::media {

namespace {

bool isWebUrl(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

std::string describe(const QUrl &url) { return urlForLog(url).toStdString(); }

// The transport's failures as media errors that name the address without its
// query (the transport's own texts may quote it whole); others pass as they are.
[[noreturn]] void rethrowAsMediaError(const std::exception_ptr &failure, const QUrl &url,
                                      const MediaFetchLimits &limits) {
    try {
        std::rethrow_exception(failure);
    } catch (const AddressRefusedError &) {
        throw MediaFetchError("Media address refused: " + describe(url));
    } catch (const ResponseTooLargeError &) {
        throw MediaFetchError("Media larger than " + std::to_string(limits.maxBytes) + " bytes: " + describe(url));
    } catch (const TransportError &) {
        throw MediaFetchError("No answer for " + describe(url));
    } catch (const TimeoutError &) {
        throw MediaFetchError("Media request timed out: " + describe(url));
    }
}

} // namespace

// The guard's closure copies the member _backend because the parameter has been moved from, so
// _backend must be declared before _guard. An empty function gives the guard an empty list.
MediaFetcher::MediaFetcher(std::shared_ptr<ApiSession> session, std::function<QUrl()> backend,
                           std::shared_ptr<HttpTransport> transport, PublicAddressGuard::Resolver resolver)
    : _session(std::move(session)), _backend(std::move(backend)), _transport(std::move(transport)),
      _guard(std::make_shared<PublicAddressGuard>(
          [backend = _backend] { return backend ? QList<QUrl>{backend()} : QList<QUrl>(); }, std::move(resolver))) {}

QCoro::Task<QByteArray> MediaFetcher::fetchPartnerLink(QUrl url, MediaFetchLimits limits) {
    co_return co_await _fetchPartner(url, limits, false);
}

QCoro::Task<QByteArray> MediaFetcher::fetchPartnerMedia(QUrl url, MediaKind kind) {
    co_return co_await _fetchPartner(url, limitsFor(kind), true);
}

QCoro::Task<QByteArray> MediaFetcher::fetch(QUrl url, MediaFetchLimits limits) {
    if (!isWebUrl(url)) throw MediaFetchError("Only http and https addresses are loaded: " + describe(url));
    if (!isAllowedMediaUrl(url, _backend())) throw MediaFetchError("Media address refused: " + describe(url));
    // Decides whether the token is attached at all: an allowed address outside the backend is
    // requested without it, and its 401 triggers no renewal.
    const bool withToken = isBackendUrl(url, _backend());
    HttpResponse response = co_await _get(url, limits, withToken);
    if (withToken && response.status == 401 && _session) {
        // The token may have expired since it was read; one renewal, one retry.
        if (co_await _session->refreshSessionOutcome() == RefreshOutcome::refreshed)
            response = co_await _get(url, limits, withToken);
    }
    // A 401 also ends here when the renewal did not succeed or the second request was refused
    // again.
    if (response.status != 200)
        throw MediaFetchError("HTTP " + std::to_string(response.status) + " for " + describe(url));
    co_return response.body;
}

namespace {

// The check of one hop of a partner's address. Coroutine parameters by value:
// it runs after the fetcher's caller may have moved on.
QCoro::Task<bool> partnerHopAllowed(std::shared_ptr<const PublicAddressGuard> guard, QUrl backend, bool mediaPolicy,
                                    QUrl url) {
    // user:password@ only serves to disguise the host.
    if (!isWebUrl(url) || !url.userInfo().isEmpty()) co_return false;
    // The checks on the address itself come first, so the guard is awaited only for a hop that has
    // passed them.
    if (mediaPolicy && !isAllowedMediaUrl(url, backend)) co_return false;
    co_return co_await guard->allows(url);
}

} // namespace

QCoro::Task<QByteArray> MediaFetcher::_fetchPartner(QUrl url, MediaFetchLimits limits, bool mediaPolicy) {
    if (!isWebUrl(url)) throw MediaFetchError("Only http and https addresses are loaded: " + describe(url));
    const std::shared_ptr<HttpTransport> transport = _transport;
    // A plain lambda, not a coroutine: it copies its captures into partnerHopAllowed's frame, so a
    // pending check stays valid after the closure is gone. The backend address is read once, so
    // every check of this request compares against the same one.
    AddressCheck allows = [guard = _guard, backend = _backend(), mediaPolicy](QUrl hop) {
        return partnerHopAllowed(guard, backend, mediaPolicy, std::move(hop));
    };
    HttpRequest request;
    request.url = url;
    HttpResponse response;
    try {
        response = co_await transport->sendChecked(request, limits.httpLimits(), std::move(allows));
    } catch (...) {
        rethrowAsMediaError(std::current_exception(), url, limits);
    }
    if (response.status != 200)
        throw MediaFetchError("HTTP " + std::to_string(response.status) + " for " + describe(url));
    co_return response.body;
}

QCoro::Task<HttpResponse> MediaFetcher::_get(QUrl url, MediaFetchLimits limits, bool withToken) {
    HttpRequest request;
    request.url = url;
    // A missing or empty token raises before anything is sent. This stands outside the try block,
    // so NoAccessTokenError reaches the caller unchanged.
    if (withToken) {
        std::optional<QString> token;
        if (_session) token = co_await _session->accessToken();
        if (!token || token->isEmpty()) throw NoAccessTokenError("No access token available for " + describe(url));
        request.setHeader("Authorization", "Bearer " + token->toUtf8());
    }
    try {
        // The await has to stay inside the try block, since a failed send raises when its task is
        // awaited.
        co_return co_await _transport->send(request, limits.httpLimits());
    } catch (...) {
        rethrowAsMediaError(std::current_exception(), url, limits);
    }
}

} // namespace cv::media
