/*
 * Lets service tests run the REST client against a local test server and look at the forms it
 * uploads. clientFor() points the app's host setting at the server and builds a client with a
 * fixed token and device id, and parseMultipart() splits a request the server received into its
 * parts.
 */
#pragma once
// A signed-in session for tests of services over the REST client, and a
// reader for the multipart bodies the client sends.

#include <QRegularExpression>

#include "config/app_config.h"
#include "data/services/api/api_client.h"
#include "support/test_http_server.h"

namespace cv::test {

// A refresh reports failed, the outcome that neither repeats the request nor logs out, so a 401
// comes straight back to the service under test.
class StaticSession : public ApiSession {
public:
    QCoro::Task<std::optional<QString>> accessToken() override { co_return QStringLiteral("token"); }
    QCoro::Task<RefreshOutcome> refreshSessionOutcome() override { co_return RefreshOutcome::failed; }
    QCoro::Task<void> logout() override { co_return; }
};

inline std::shared_ptr<ApiClient> clientFor(TestHttpServer &server) {
    // The host setting is shared by the whole process, so the latest call decides which server it
    // names.
    AppConfig::setHost(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    ApiClientHooks hooks;
    hooks.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); };
    return std::make_shared<ApiClient>(std::make_shared<StaticSession>(), hooks);
}

struct FormPart {
    QByteArray name;
    QByteArray fileName;
    QByteArray contentType;
    QByteArray body;
};

// Expects a complete, well-formed body. A part is taken when another delimiter follows it, so a
// body cut off in the middle loses its last part.
inline QList<FormPart> parseMultipart(const TestRequest &request) {
    const QByteArray type = request.header("Content-Type").value_or(QByteArray());
    QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
    // The header may put the boundary in quotes, but the delimiters in the body never have them.
    if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
    QList<FormPart> parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype at = request.body.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype start = at + delimiter.size();
        // Two dashes right after a delimiter mark the end of the form.
        if (request.body.mid(start, 2) == "--") break;
        const qsizetype next = request.body.indexOf(delimiter, start);
        if (next < 0) break;
        // With start at 10 and next at 50, the chunk begins at 12 and is 36 bytes long, so it ends
        // before the CRLF at 48 and 49 that belongs to the next delimiter.
        QByteArray chunk = request.body.mid(start + 2, next - start - 4); // drop CRLFs around the part
        const qsizetype split = chunk.indexOf("\r\n\r\n");
        FormPart part;
        part.body = chunk.mid(split + 4);
        for (const QByteArray &line : chunk.left(split).split('\n')) {
            const QByteArray header = line.trimmed();
            if (header.toLower().startsWith("content-type:")) part.contentType = header.mid(13).trimmed();
            // This pattern also fits the tail of filename="...", so it relies on name standing
            // first in the header, where the first match finds it.
            static const QRegularExpression name(R"re(name="([^"]*)")re");
            static const QRegularExpression file(R"re(filename="([^"]*)")re");
            if (header.toLower().startsWith("content-disposition:")) {
                const QString text = QString::fromUtf8(header);
                part.name = name.match(text).captured(1).toUtf8();
                part.fileName = file.match(text).captured(1).toUtf8();
            }
        }
        parts.append(part);
        at = next;
    }
    return parts;
}

} // namespace cv::test
