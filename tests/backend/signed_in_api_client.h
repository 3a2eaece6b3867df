#pragma once
// The application's REST client signed in to the stand-in backend with the
// tokens of a fixture sign-in, for client tests that run against it. The
// session is never refreshed.

#include <functional>
#include <memory>

#include "backend_fixture.h"
#include "data/services/api/api_client.h"

namespace cv::backend::test {

class FixedApiSession : public ApiSession {
public:
    explicit FixedApiSession(QString token) : _token(std::move(token)) {}
    QCoro::Task<std::optional<QString>> accessToken() override {
        std::optional<QString> token = _token;
        co_return token;
    }
    QCoro::Task<RefreshOutcome> refreshSessionOutcome() override { co_return RefreshOutcome::failed; }
    QCoro::Task<void> logout() override { co_return; }

private:
    QString _token;
};

// `deviceId` answers the X-Device-Id of every request.
inline std::shared_ptr<ApiClient> signedInApiClient(const Session &session,
                                                    std::function<QCoro::Task<QString>()> deviceId) {
    ApiClientHooks hooks;
    hooks.deviceId = std::move(deviceId);
    return std::make_shared<ApiClient>(std::make_shared<FixedApiSession>(session.accessToken), hooks);
}

} // namespace cv::backend::test
