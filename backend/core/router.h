#pragma once
// Maps method and path to a handler. Patterns are paths whose "{}" segments
// match any one segment; the decoded segments become the request's
// pathParams in order. A path known under another method answers 405.

#include <QList>
#include <functional>

#include "core/http_message.h"

namespace cv::backend {

class Router {
public:
    using Handler = std::function<HttpResponse(HttpRequest &)>;

    void add(const QByteArray &method, const QString &pattern, Handler handler);
    HttpResponse dispatch(HttpRequest &request) const;

private:
    struct Route {
        QByteArray method;
        QStringList segments;
        Handler handler;
    };
    static bool _match(const Route &route, const QStringList &segments, QStringList &params);

    QList<Route> _routes;
};

} // namespace cv::backend
