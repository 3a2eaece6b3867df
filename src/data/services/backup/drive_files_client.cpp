/*
 * Turns file operations on Drive into HTTP requests and their answers into values or exceptions.
 * Each operation builds its request from the configured root, sends it through _send, which
 * applies the time limit, and then checks the status before it uses the body. Uploads share one
 * multipart builder, and error answers share one function that raises DriveApiError. A failure
 * raised inside _send is not caught here and reaches the caller.
 */
#include "data/services/backup/drive_files_client.h"

#include <QUuid>

#include "util/async.h"

namespace cv {

namespace {

// Escapes everything but letters, digits and "-._~", so "name = 'a'" becomes
// "name%20%3D%20%27a%27" and an "&" in a value cannot start a new parameter.
QString encoded(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

bool isSuccess(int status) { return status >= 200 && status < 300; }

// Google's error answers are {"error": {"code", "message", ...}}; the message
// names the problem (never the file's content).
[[noreturn]] void raiseApiError(const HttpResponse &response) {
    // Stays empty when the body is not JSON or has no text message; the exception then carries the
    // status alone, as in "Drive request failed with status 502".
    std::string message;
    if (const auto body = tryParseJson(response.body); body && body->is_object()) {
        const auto error = body->find("error");
        if (error != body->end() && error->is_object()) {
            const auto text = error->find("message");
            if (text != error->end() && text->is_string()) message = text->get<std::string>();
        }
    }
    std::string what = "Drive request failed with status " + std::to_string(response.status);
    if (!message.empty()) what += ": " + message;
    throw DriveApiError(response.status, what);
}

void requireSuccess(const HttpResponse &response) {
    if (!isSuccess(response.status)) raiseApiError(response);
}

// A multipart/related upload body: the JSON metadata, then the content. The
// boundary is drawn afresh until it cannot occur in the content.
HttpRequest multipartUpload(QByteArray method, QUrl url, const Json &metadata, const QByteArray &content,
                            const QByteArray &contentType) {
    QByteArray boundary;
    do {
        // Id128 gives 32 hex digits without braces or hyphens, which fits the 70-character limit
        // for a boundary.
        boundary = QUuid::createUuid().toByteArray(QUuid::Id128);
    } while (content.contains(boundary));
    QByteArray body;
    body += "--" + boundary + "\r\n";
    body += "Content-Type: application/json; charset=UTF-8\r\n\r\n";
    body += dumpJson(metadata) + "\r\n";
    body += "--" + boundary + "\r\n";
    body += "Content-Type: " + contentType + "\r\n\r\n";
    // The line break after the content belongs to the delimiter that follows, so the stored file
    // does not gain two bytes.
    body += content + "\r\n";
    body += "--" + boundary + "--\r\n";

    HttpRequest request;
    request.method = std::move(method);
    // setQuery replaces any query the URL already had.
    url.setQuery(QStringLiteral("uploadType=multipart"));
    request.url = std::move(url);
    request.setHeader("Content-Type", "multipart/related; boundary=" + boundary);
    request.body = std::move(body);
    return request;
}

} // namespace

DriveFilesClient::DriveFilesClient(std::shared_ptr<GoogleApiClient> http, DriveSettings settings)
    : _http(std::move(http)), _settings(std::move(settings)) {}

QCoro::Task<HttpResponse> DriveFilesClient::_send(HttpRequest request) {
    // The local pointer keeps the HTTP client alive while the request is pending, even if this
    // object goes away.
    auto http = _http;
    co_return co_await withTimeout(http->send(std::move(request)), kRequestTimeoutMs, "Drive request timed out");
}

QCoro::Task<QList<DriveFile>> DriveFilesClient::list(QString query, QString spaces, QString fields) {
    HttpRequest request;
    request.url = _settings.url(QStringLiteral("/drive/v3/files"));
    request.url.setQuery(QStringLiteral("q=") + encoded(query) + QStringLiteral("&spaces=") + encoded(spaces) +
                         QStringLiteral("&fields=") + encoded(fields));
    const HttpResponse response = co_await _send(std::move(request));
    requireSuccess(response);
    const Json answer = parseJson(response.body);
    QList<DriveFile> files;
    const auto entries = json::array(answer, "files");
    if (!entries) co_return files;
    for (const Json &entry : *entries)
        files.append({json::string(entry, "id"), json::string(entry, "name")});
    co_return files;
}

QCoro::Task<QByteArray> DriveFilesClient::downloadContent(QString fileId) {
    HttpRequest request;
    request.url = _settings.url(QStringLiteral("/drive/v3/files/") + encoded(fileId));
    request.url.setQuery(QStringLiteral("alt=media"));
    const HttpResponse response = co_await _send(std::move(request));
    // Two kinds of failure are told apart: 404 raises DriveApiError here, while 304 passes this
    // test and raises DriveUnexpectedResponse below, because it is no error answer yet brings no
    // content.
    if (response.status >= 400) raiseApiError(response);
    if (!isSuccess(response.status))
        throw DriveUnexpectedResponse("Drive answered a download with status " + std::to_string(response.status));
    co_return response.body;
}

QCoro::Task<void> DriveFilesClient::create(Json metadata, QByteArray content, QByteArray contentType) {
    const HttpResponse response = co_await _send(multipartUpload(
        "POST", _settings.url(QStringLiteral("/upload/drive/v3/files")), metadata, content, contentType));
    requireSuccess(response);
}

QCoro::Task<void> DriveFilesClient::updateContent(QString fileId, QByteArray content, QByteArray contentType) {
    const HttpResponse response = co_await _send(
        multipartUpload("PATCH", _settings.url(QStringLiteral("/upload/drive/v3/files/") + encoded(fileId)),
                        Json::object(), content, contentType));
    requireSuccess(response);
}

} // namespace cv
