#include "support/live/fake_live_ports.h"

#include <stdexcept>

namespace cv::test {

FakeLiveTokens::FakeLiveTokens(std::optional<QString> token, std::optional<qint64> remainingMs)
    : token(std::move(token)), remainingMs(remainingMs) {}

QCoro::Task<std::optional<QString>> FakeLiveTokens::ensureValidToken() {
    ++calls;
    if (gate) {
        auto wait = *gate;
        co_await wait;
    }
    // A copy: QCoro moves from what co_return names, and the token serves every request.
    co_return std::optional<QString>(token);
}

FakeLiveDeviceIds::FakeLiveDeviceIds(QString id) : id(std::move(id)) {}

QCoro::Task<QString> FakeLiveDeviceIds::ensureDeviceId() {
    if (fail) throw std::runtime_error("Secure storage unavailable");
    co_return QString(id); // a copy, as for the token
}

} // namespace cv::test
