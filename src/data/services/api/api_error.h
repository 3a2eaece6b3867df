#pragma once
// The two failures of the REST boundary that services raise to their screens:
// an error answer of the server with its reason (ApiError), and a server that
// could not be reached (ApiUnavailable).

#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include <stdexcept>

#include "data/services/api/http_message.h"
#include "util/json.h"

namespace cv {

class ApiError : public std::runtime_error {
public:
    using Fields = QList<QPair<QString, QString>>;

    ApiError(Fields fields = {}, std::optional<QString> serverMessage = std::nullopt);

    // Every entry of the error body in body order, each value as its text form.
    // The status code is accepted for the callers' convenience but not kept.
    static ApiError fromJson(const Json &body, std::optional<int> status = std::nullopt);
    // A JSON object body gives fromJson; any other body gives an empty error.
    static ApiError fromResponse(const HttpResponse &response);

    const Fields &fields() const { return _fields; }
    const std::optional<QString> &serverMessage() const { return _serverMessage; }
    // What the screens show: the server's message, else the first non-empty
    // entry that is not "status" or "timestamp", else a generic text.
    QString message() const;
    // "ApiError(key: value, ...)".
    QString toString() const;

    static constexpr const char *kFallbackMessage = "Request failed. Please try again.";

private:
    Fields _fields;
    std::optional<QString> _serverMessage;
};

class ApiUnavailable : public std::runtime_error {
public:
    ApiUnavailable() : std::runtime_error("ApiUnavailable") {}
    QString toString() const { return QStringLiteral("ApiUnavailable"); }
};

} // namespace cv
