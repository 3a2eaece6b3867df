/*
 * Lets one object serve two interfaces over a shared client: DeviceKeys registers the identity key
 * through IdentityRegistrar, and KeyServer is the other face. The client pointer is its only
 * state, so nothing is cached between calls.
 */
#pragma once
// The key endpoints through the authenticated REST client.

#include <memory>

#include "data/services/api/api_client.h"
#include "data/services/crypto/device_keys.h"
#include "data/services/crypto/key_server.h"

namespace cv::crypto {

class ApiKeyServer : public KeyServer, public IdentityRegistrar {
public:
    explicit ApiKeyServer(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

    QCoro::Task<void> putIdentityKey(Json body) override;
    QCoro::Task<void> putSignedPreKey(Json body) override;
    QCoro::Task<std::optional<qint64>> preKeyCount() override;
    QCoro::Task<void> postPreKeys(Json body) override;

private:
    std::shared_ptr<ApiClient> _api;
};

} // namespace cv::crypto
