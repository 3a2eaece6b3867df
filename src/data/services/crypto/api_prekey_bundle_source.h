#pragma once
// Prekey bundles from the backend through the authenticated REST client.

#include <memory>

#include "data/services/api/api_client.h"
#include "data/services/crypto/prekey_bundle_source.h"

namespace cv::crypto {

class ApiPreKeyBundleSource : public PreKeyBundleSource {
public:
    explicit ApiPreKeyBundleSource(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

    QCoro::Task<BundleReply> fetchPreKeyBundle(QString userUuid, QString deviceId) override;

private:
    std::shared_ptr<ApiClient> _api;
};

} // namespace cv::crypto
