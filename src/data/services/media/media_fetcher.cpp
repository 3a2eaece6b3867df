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

} // namespace

MediaFetcher::MediaFetcher(std::shared_ptr<ApiSession> session, std::function<QUrl()> backend,
                           std::shared_ptr<HttpTransport> transport)
    : _session(std::move(session)), _backend(std::move(backend)), _transport(std::move(transport)) {}

QCoro::Task<QByteArray> MediaFetcher::fetchPartnerMedia(QUrl url, MediaKind kind) {
    if (!isAllowedMediaUrl(url, _backend())) throw MediaFetchError("Media address refused: " + describe(url));
    co_return co_await fetch(url, limitsFor(kind));
}

QCoro::Task<QByteArray> MediaFetcher::fetch(QUrl url, MediaFetchLimits limits) {
    if (!isWebUrl(url)) throw MediaFetchError("Only http and https addresses are loaded: " + describe(url));
    const bool withToken = isBackendUrl(url, _backend());
    HttpResponse response = co_await _get(url, limits, withToken);
    if (withToken && response.status == 401 && _session) {
        // The token may have expired since it was read; one renewal, one retry.
        if (co_await _session->refreshSessionOutcome() == RefreshOutcome::refreshed)
            response = co_await _get(url, limits, withToken);
    }
    if (response.status != 200)
        throw MediaFetchError("HTTP " + std::to_string(response.status) + " for " + describe(url));
    co_return response.body;
}

QCoro::Task<HttpResponse> MediaFetcher::_get(QUrl url, MediaFetchLimits limits, bool withToken) {
    HttpRequest request;
    request.url = url;
    if (withToken) {
        std::optional<QString> token;
        if (_session) token = co_await _session->accessToken();
        if (!token || token->isEmpty()) throw NoAccessTokenError("No access token available for " + describe(url));
        request.setHeader("Authorization", "Bearer " + token->toUtf8());
    }
    try {
        co_return co_await _transport->send(request, limits.httpLimits());
    } catch (const ResponseTooLargeError &) {
        throw MediaFetchError("Media larger than " + std::to_string(limits.maxBytes) + " bytes: " + describe(url));
    } catch (const TransportError &) {
        // The transport's text may quote the whole address, query included.
        throw MediaFetchError("No answer for " + describe(url));
    } catch (const TimeoutError &) {
        throw MediaFetchError("Media request timed out: " + describe(url));
    }
}

} // namespace cv::media
