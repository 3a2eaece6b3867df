/*
 * Turns a missing port, a missing token and a failed read into the same empty text and logs only
 * the failure, so such errors do not reach the caller.
 */
#include "ui/identity/identity_end_ports.h"

#include "data/services/core/logger.h"
#include "util/async.h"

namespace cv::identity {

QCoro::Task<QString> readTokenForOnboarding(IdentityEndPorts ports, QString where) {
    if (!ports.accessToken) co_return QString();
    try {
        const std::optional<QString> token = co_await ports.accessToken();
        co_return token.value_or(QString());
    } catch (...) {
        Logger::error(where + QStringLiteral(": the access token could not be read"), currentExceptionText());
    }
    co_return QString();
}

} // namespace cv::identity
