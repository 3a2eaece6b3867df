/*
 * Turns HTTP requests and JSON bodies into checked values, and builds and serializes responses.
 * Handlers read headers and form fields from a request, then pass the body through the parse
 * functions and take fields out with the require and optional helpers. Those throw HttpError with
 * status 400 on bad input, except tryParseJson(), which reports failure by an empty result.
 * Responses come from the static factories, and serialize() adds the framing headers last.
 */
#include "core/http_message.h"

#include <QDateTime>

namespace cv::backend {

// The comparison is exact, so the stored names must be lower-case as well as the argument. The
// first match wins, and a missing header gives an empty array.
QByteArray HttpRequest::header(const QByteArray &lowerName) const {
    for (const auto &[name, value] : headers)
        if (name == lowerName) return value;
    return {};
}

QString HttpRequest::queryValue(const QString &name) const { return query.queryItemValue(name, QUrl::FullyDecoded); }

QUrlQuery parseFormQuery(const QByteArray &query) {
    QByteArray encoded = query;
    // QUrlQuery leaves '+' alone, but in form encoding it means a space. A real plus arrives as
    // %2B and is not touched: "a+b%2Bc" decodes to "a b+c".
    encoded.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(encoded));
}

// Drops parameters and case, so "Text/HTML; charset=utf-8" compares equal to "text/html".
QByteArray HttpRequest::contentType() const {
    QByteArray type = header("content-type");
    int semicolon = type.indexOf(';');
    if (semicolon >= 0) type.truncate(semicolon);
    return type.trimmed().toLower();
}

HttpResponse HttpResponse::json(int status, const Json &body) {
    HttpResponse response;
    response.status = status;
    // dump() throws if a string in the body isn't valid UTF-8, so text must be converted before it
    // gets here.
    response.body = QByteArray::fromStdString(body.dump());
    response.withHeader("Content-Type", "application/json");
    return response;
}

HttpResponse HttpResponse::empty(int status) {
    HttpResponse response;
    response.status = status;
    return response;
}

HttpResponse HttpResponse::bytes(int status, QByteArray body, const QByteArray &contentType) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.withHeader("Content-Type", contentType);
    return response;
}

HttpResponse HttpResponse::redirect(const QUrl &location) {
    HttpResponse response;
    response.status = 302;
    // The encoded form is pure ASCII, as a header value needs.
    response.withHeader("Location", location.toEncoded());
    return response;
}

// The status is repeated in the body, next to its reason phrase. The timestamp is taken from the
// system clock.
HttpResponse HttpResponse::error(int status, const QString &message) {
    Json body = {{"status", status},
                 {"error", reasonPhrase(status).toStdString()},
                 {"message", message.toStdString()},
                 {"timestamp", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()}};
    return json(status, body);
}

// Appends without replacing: setting the same name twice sends both lines.
HttpResponse &HttpResponse::withHeader(const QByteArray &name, const QByteArray &value) {
    headers.append({name, value});
    return *this;
}

// Content-Length and Connection are written here, so a handler that set them too would send them
// twice. With omitBody the length still gives the full body size, as an answer to HEAD should.
QByteArray HttpResponse::serialize(bool keepAlive, bool omitBody) const {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (!omitBody) out += body;
    return out;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 421:
        return "Misdirected Request";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Scans without recursion and counts open brackets outside strings. With a limit of 2, "[[1]]"
// passes and "[[[" fails at its third bracket. Whether brackets pair up is left to the parser,
// which refuses a stray closing one where it stands.
static bool withinNestingLimit(const QByteArray &text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote doesn't end the
            // string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::optional<Json> tryParseJson(const QByteArray &text) {
    // The parser recurses per level: a deep enough body would exhaust the stack.
    if (!withinNestingLimit(text, kMaxJsonDepth)) return std::nullopt;
    // With exceptions turned off, a syntax error gives a discarded value, which must be checked
    // before use.
    Json value = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

Json parseJsonBody(const QByteArray &body) {
    auto parsed = tryParseJson(body);
    if (!parsed) throw HttpError{400, QStringLiteral("Request body is not valid JSON")};
    return *parsed;
}

Json parseJsonObject(const QByteArray &body) {
    Json value = parseJsonBody(body);
    if (!value.is_object()) throw HttpError{400, QStringLiteral("Request body must be a JSON object")};
    return value;
}

// Builds the error without throwing it; the callers throw.
static HttpError typeError(const char *key, const char *expected) {
    return HttpError{400, QStringLiteral("Field '%1' must be %2").arg(QLatin1String(key), QLatin1String(expected))};
}

// Missing and null both count as absent and give 400, while an empty string is accepted. A wrong
// type is already refused inside optionalString().
QString requireString(const Json &object, const char *key) {
    auto value = optionalString(object, key);
    if (!value) throw HttpError{400, QStringLiteral("Field '%1' is required").arg(QLatin1String(key))};
    return *value;
}

// An explicit null is treated like a missing key, here and in the helpers below; only a present
// value of the wrong type throws.
std::optional<QString> optionalString(const Json &object, const char *key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw typeError(key, "a string");
    return qstr(it->get<std::string>());
}

std::optional<qint64> optionalInteger(const Json &object, const char *key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    // Tests the JSON type, not the value: 5 passes, but 5.0 is a floating-point number and is
    // refused.
    if (!it->is_number_integer()) throw typeError(key, "an integer");
    return it->get<qint64>();
}

std::optional<bool> optionalBool(const Json &object, const char *key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_boolean()) throw typeError(key, "a boolean");
    return it->get<bool>();
}

std::optional<double> optionalNumber(const Json &object, const char *key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    // Takes integers as well as fractions, so 5 is returned as 5.0.
    if (!it->is_number()) throw typeError(key, "a number");
    return it->get<double>();
}

} // namespace cv::backend
