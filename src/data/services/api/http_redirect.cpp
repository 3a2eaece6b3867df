#include "data/services/api/http_redirect.h"

namespace cv {

namespace {

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isWebScheme(const QString &scheme) { return scheme == QLatin1String("http") || scheme == QLatin1String("https"); }

int defaultPort(const QString &scheme) { return scheme == QLatin1String("https") ? 443 : 80; }

// Headers that say nothing about the user and may go to any host.
bool isNeutralHeader(const QByteArray &name) {
    static const QByteArray neutral[] = {"accept", "accept-language", "user-agent"};
    const QByteArray lower = name.toLower();
    for (const QByteArray &each : neutral)
        if (lower == each) return true;
    return false;
}

// 303 turns anything but HEAD into a GET, 301 and 302 turn a POST into one,
// as browsers do; 307 and 308 keep the method and the body.
bool becomesGet(int status, const QByteArray &method) {
    if (status == 303) return method != "HEAD";
    return (status == 301 || status == 302) && method == "POST";
}

} // namespace

bool isSameOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a.scheme())) == b.port(defaultPort(b.scheme()));
}

std::optional<HttpRequest> redirectedRequest(const HttpRequest &request, const HttpResponse &response) {
    if (!isRedirect(response.status)) return std::nullopt;
    const auto location = response.header("Location");
    if (!location || location->trimmed().isEmpty()) return std::nullopt;
    const QUrl target = request.url.resolved(QUrl::fromEncoded(location->trimmed()));
    if (!target.isValid() || !isWebScheme(target.scheme()) || target.host().isEmpty()) return std::nullopt;
    if (request.url.scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https"))
        return std::nullopt;

    HttpRequest next;
    next.url = target;
    next.method = request.method;
    next.headers = request.headers;
    if (becomesGet(response.status, request.method)) {
        next.method = "GET";
        next.headers.removeIf([](const auto &header) {
            const QByteArray name = header.first.toLower();
            return name == "content-type" || name == "content-length";
        });
    } else {
        // A multipart body is read once; it cannot be sent again.
        if (request.isMultipart()) return std::nullopt;
        next.body = request.body;
    }
    if (isSameOrigin(request.url, target)) return next;

    if (!next.body.isEmpty()) return std::nullopt;
    next.headers.removeIf([](const auto &header) { return !isNeutralHeader(header.first); });
    return next;
}

} // namespace cv
