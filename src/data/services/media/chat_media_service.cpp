/*
 * Sends encrypted media requests through a shared ApiClient and turns unaccepted answers into
 * exceptions. An upload posts the bytes as a multipart form and reads the address out of the JSON
 * reply. The two viewed calls differ only in endpoint and error text and share markViewed, which
 * puts the received status at the end of that text.
 */
#include "data/services/media/chat_media_service.h"

#include <stdexcept>

#include "config/app_config.h"
#include "data/services/api/api_url.h"
#include "data/services/api/multipart_body.h"
#include "util/json.h"

namespace cv {

namespace {

// POSTs an empty body to "<endpoint>/<id>/viewed"; the id stays one path
// segment whatever it holds.
QCoro::Task<void> markViewed(std::shared_ptr<ApiClient> api, ApiEndpoint endpoint, QString messageId,
                             std::string failure) {
    const HttpResponse response = co_await api->post(apiUrl(endpoint, messageId, QStringLiteral("/viewed")));
    if (response.status != 200 && response.status != 204)
        throw std::runtime_error(failure + std::to_string(response.status));
}

} // namespace

QCoro::Task<QString> ChatMediaService::uploadEncryptedBytes(QByteArray bytes, QString fileName) {
    // The coroutine frame holds its own reference, so the client outlives the wait even if the
    // service is destroyed meanwhile.
    auto api = _api;
    HttpRequest request;
    request.method = "POST";
    request.url = AppConfig::url(ApiEndpoint::chatMediaUpload);
    request.multipart =
        makeMultipartBody({MultipartField{QStringLiteral("file"), bytes, "application/octet-stream", fileName}});
    const HttpResponse response = co_await api->send(std::move(request));
    if (response.status != 200)
        throw std::runtime_error("Encrypted upload failed: " + std::to_string(response.status) + " " +
                                 response.body.toStdString());
    const Json body = parseJson(response.body);
    // Only a JSON object is searched; an array or a bare string yields end() and so fails the same
    // test as a missing key.
    const auto url = body.is_object() ? body.find("url") : body.end();
    if (url == body.end() || !url->is_string()) throw JsonTypeError("Upload answer holds no \"url\" text");
    co_return QString::fromStdString(url->get<std::string>());
}

QCoro::Task<void> ChatMediaService::markChatMessageViewed(QString messageId) {
    auto api = _api;
    co_await markViewed(api, ApiEndpoint::chatMessageViewed, messageId, "Failed to mark message viewed: ");
}

QCoro::Task<void> ChatMediaService::markSafeSpaceMessageViewed(QString messageId) {
    auto api = _api;
    co_await markViewed(api, ApiEndpoint::safeSpaceMessageViewed, messageId,
                        "Failed to mark SafeSpace message viewed: ");
}

} // namespace cv
