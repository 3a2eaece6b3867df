/*
 * Fetches one device's prekey bundle and passes status and body on uninterpreted, leaving it to
 * the caller to judge a failed answer.
 */
#include "data/services/crypto/api_prekey_bundle_source.h"

#include "config/app_config.h"

namespace cv::crypto {

QCoro::Task<BundleReply> ApiPreKeyBundleSource::fetchPreKeyBundle(QString userUuid, QString deviceId) {
    auto api = _api;
    const QUrl url(AppConfig::baseUrl() + preKeyBundlePath(userUuid, deviceId));
    const HttpResponse response = co_await api->get(url);
    BundleReply reply{response.status, response.body};
    co_return reply;
}

} // namespace cv::crypto
