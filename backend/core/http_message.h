#pragma once
// Plain HTTP request and response values of the stand-in backend's own small
// HTTP layer, and the JSON helpers every handler uses.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

namespace cv::backend {

using Json = nlohmann::ordered_json;
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method;  // upper case, e.g. "GET"
    QByteArray target;  // the request target as sent ("/a/b?x=1")
    QByteArray version; // "HTTP/1.1" or "HTTP/1.0"
    QString path;       // percent-encoded path without the query
    QUrlQuery query;
    HeaderList headers; // names in lower case, in arrival order
    QByteArray body;
    QStringList pathParams; // decoded segments captured by the router

    QByteArray header(const QByteArray &lowerName) const;
    bool hasQueryItem(const QString &name) const { return query.hasQueryItem(name); }
    // Fully decoded value of a query item ("+" was a space, as in a form).
    QString queryValue(const QString &name) const;
    QString param(int index) const { return index < pathParams.size() ? pathParams.at(index) : QString(); }
    QByteArray contentType() const; // media type in lower case, without parameters
};

struct HttpResponse {
    int status = 200;
    HeaderList headers;
    QByteArray body;

    static HttpResponse json(int status, const Json &body);
    static HttpResponse noContent() { return empty(204); }
    static HttpResponse empty(int status);
    static HttpResponse bytes(int status, QByteArray body, const QByteArray &contentType);
    static HttpResponse redirect(const QUrl &location);
    // The error body of the REST API: {"status", "error", "message", "timestamp"}.
    static HttpResponse error(int status, const QString &message);

    HttpResponse &withHeader(const QByteArray &name, const QByteArray &value);
    QByteArray serialize(bool keepAlive, bool omitBody) const;
};

QByteArray reasonPhrase(int status);

// The items of a query string or form body as browsers write them: "+" is a
// space, "%2B" a plus.
QUrlQuery parseFormQuery(const QByteArray &query);

// Thrown by handlers to answer with an error body at once.
struct HttpError {
    int status;
    QString message;
    HeaderList headers = {};
};

// Deeper JSON is refused before parsing.
inline constexpr int kMaxJsonDepth = 64;
// The JSON value of a text, or nothing when it is not JSON or nests too deep.
std::optional<Json> tryParseJson(const QByteArray &text);

// Strict JSON helpers: they throw HttpError 400 with a readable message.
Json parseJsonBody(const QByteArray &body);
Json parseJsonObject(const QByteArray &body);
QString requireString(const Json &object, const char *key);
std::optional<QString> optionalString(const Json &object, const char *key);
std::optional<qint64> optionalInteger(const Json &object, const char *key);
std::optional<bool> optionalBool(const Json &object, const char *key);
std::optional<double> optionalNumber(const Json &object, const char *key);

inline std::string str(const QString &text) { return text.toStdString(); }
inline QString qstr(const std::string &text) { return QString::fromStdString(text); }

} // namespace cv::backend
