/*
 * Keeps the routes in a list and answers a request with the first one that fits both path and
 * method, so registration order decides between overlapping patterns. Patterns and paths are split
 * the same way, which makes leading, trailing and doubled slashes irrelevant.
 */
#include "core/router.h"

#include <QUrl>

namespace cv::backend {

void Router::add(const QByteArray &method, const QString &pattern, Handler handler) {
    _routes.append(Route{method, pattern.split(u'/', Qt::SkipEmptyParts), std::move(handler)});
}

bool Router::_match(const Route &route, const QStringList &segments, QStringList &params) {
    if (route.segments.size() != segments.size()) return false;
    // The caller reuses one list for all routes, so values left by a failed match must go.
    params.clear();
    for (qsizetype i = 0; i < segments.size(); ++i) {
        // Decoding after the split keeps an escaped slash inside its segment: "a%2Fb" becomes the
        // single parameter "a/b".
        const QString decoded = QUrl::fromPercentEncoding(segments[i].toLatin1());
        if (route.segments[i] == QLatin1String("{}")) {
            if (decoded.isEmpty()) return false;
            params.append(decoded);
        } else if (route.segments[i] != decoded) {
            return false;
        }
    }
    return true;
}

HttpResponse Router::dispatch(HttpRequest &request) const {
    const QStringList segments = request.path.split(u'/', Qt::SkipEmptyParts);
    bool pathKnown = false;
    QStringList params;
    for (const Route &route : _routes) {
        if (!_match(route, segments, params)) continue;
        const bool methodMatches =
            route.method == request.method || (route.method == "GET" && request.method == "HEAD");
        // The search goes on, since a later route may have the same path under the requested
        // method.
        if (!methodMatches) {
            pathKnown = true;
            continue;
        }
        request.pathParams = params;
        return route.handler(request);
    }
    if (pathKnown) return HttpResponse::error(405, QStringLiteral("Method not allowed"));
    return HttpResponse::error(404, QStringLiteral("No such endpoint"));
}

} // namespace cv::backend
