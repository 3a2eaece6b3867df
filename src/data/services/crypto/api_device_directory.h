#pragma once
// Device lists and the own account's uuid from the key server, and this
// device's id from DeviceIdentity.

#include <memory>

#include "data/services/api/api_client.h"
#include "data/services/crypto/message_envelopes.h"
#include "data/services/storage/device_identity.h"

namespace cv::crypto {

class ApiDeviceDirectory : public DeviceDirectory {
public:
    ApiDeviceDirectory(std::shared_ptr<ApiClient> api, std::shared_ptr<DeviceIdentity> identity)
        : _state(std::make_shared<State>(State{std::move(api), std::move(identity), std::nullopt})) {}

    QCoro::Task<QStringList> fetchDeviceIds(QString userUuid) override;
    // GET "/keys": "user_uuid" of a 200 answer, cached until reset.
    QCoro::Task<std::optional<QString>> ownUserUuid() override;
    QCoro::Task<QString> ownDeviceId() override;
    std::optional<QString> cachedDeviceId() const override;
    void reset() { _state->ownUuid.reset(); }

    struct State {
        std::shared_ptr<ApiClient> api;
        std::shared_ptr<DeviceIdentity> identity;
        std::optional<QString> ownUuid;
    };

private:
    std::shared_ptr<State> _state;
};

} // namespace cv::crypto
