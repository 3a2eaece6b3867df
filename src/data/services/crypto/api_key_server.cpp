/*
 * Maps each key operation to one request at its endpoint. The coroutines copy the client pointer
 * first, so the client stays alive during the await even if this object goes away.
 */
#include "data/services/crypto/api_key_server.h"

#include "config/app_config.h"

namespace cv::crypto {

QCoro::Task<void> ApiKeyServer::putIdentityKey(Json body) {
    auto api = _api;
    co_await api->put(AppConfig::url(ApiEndpoint::keysUpload), std::move(body));
}

QCoro::Task<void> ApiKeyServer::putSignedPreKey(Json body) {
    auto api = _api;
    co_await api->put(AppConfig::url(ApiEndpoint::keysSignedPreKey), std::move(body));
}

QCoro::Task<std::optional<qint64>> ApiKeyServer::preKeyCount() {
    auto api = _api;
    const HttpResponse response = co_await api->get(AppConfig::url(ApiEndpoint::keysPreKeyCount));
    if (response.status != 200) co_return std::nullopt;
    const auto body = tryParseJson(response.body);
    if (!body || !body->is_object()) co_return std::nullopt;
    const auto it = body->find("count");
    // An unusable answer gives nothing instead of 0, so the caller can tell an unknown count from
    // an empty stock; 5 is accepted, "5" and 5.0 are not.
    if (it == body->end() || !it->is_number_integer()) co_return std::nullopt;
    const qint64 count = it->get<qint64>();
    co_return count;
}

QCoro::Task<void> ApiKeyServer::postPreKeys(Json body) {
    auto api = _api;
    co_await api->post(AppConfig::url(ApiEndpoint::keysPreKeys), std::move(body));
}

} // namespace cv::crypto
