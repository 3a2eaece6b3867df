/*
 * Builds the error that services raise from a server's answer. fromResponse parses the body and
 * passes an object on to fromJson, which collects the entries and picks out the server's message.
 * message() later chooses the text to show from these two.
 */
#include "data/services/api/api_error.h"

namespace cv {

namespace {
QString textForm(const ApiError::Fields &fields) {
    QStringList entries;
    for (const auto &[key, value] : fields)
        entries << key + QStringLiteral(": ") + value;
    return QStringLiteral("ApiError(") + entries.join(QStringLiteral(", ")) + QStringLiteral(")");
}
} // namespace

// The base class is built first, so textForm reads `fields` before it is moved into _fields. The
// what() text is therefore fixed at construction.
ApiError::ApiError(Fields fields, std::optional<QString> serverMessage)
    : std::runtime_error(textForm(fields).toStdString()), _fields(std::move(fields)),
      _serverMessage(std::move(serverMessage)) {}

ApiError ApiError::fromJson(const Json &body, std::optional<int> status) {
    (void)status;
    Fields fields;
    std::optional<QString> serverMessage;
    if (!body.is_object()) return ApiError();
    for (const auto &[key, value] : body.items()) {
        // A null value is kept as an empty text rather than the word "null".
        fields.append({toQt(key), value.is_null() ? QString() : json::scalarText(value)});
        // An empty or non-string "message" remains an ordinary entry and does not become the
        // server message.
        if (key == "message" && value.is_string() && !value.get<std::string>().empty())
            serverMessage = toQt(value.get<std::string>());
    }
    return ApiError(std::move(fields), std::move(serverMessage));
}

ApiError ApiError::fromResponse(const HttpResponse &response) {
    auto body = tryParseJson(response.body);
    if (!body || !body->is_object()) return ApiError();
    return fromJson(*body, response.status);
}

QString ApiError::message() const {
    if (_serverMessage && !_serverMessage->isEmpty()) return *_serverMessage;
    for (const auto &[key, value] : _fields) {
        // With the entries status "400" and error "Bad name" and no server message, the first is
        // skipped and "Bad name" is returned.
        if (key == QLatin1String("status") || key == QLatin1String("timestamp")) continue;
        if (!value.isEmpty()) return value;
    }
    return QString::fromLatin1(kFallbackMessage);
}

QString ApiError::toString() const { return textForm(_fields); }

} // namespace cv
