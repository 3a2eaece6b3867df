/*
 * Passes the scopes on to DesktopGoogleAuth, holding a local shared pointer so that it outlives
 * the suspension even without this authorizer.
 */
#include "data/services/backup/drive_authorizer.h"

namespace cv {

DesktopDriveAuthorizer::DesktopDriveAuthorizer(std::shared_ptr<DesktopGoogleAuth> googleAuth)
    : _googleAuth(std::move(googleAuth)) {}

QCoro::Task<std::shared_ptr<GoogleApiClient>> DesktopDriveAuthorizer::getAuthClient(QStringList scopes) {
    auto googleAuth = _googleAuth;
    co_return co_await googleAuth->getAuthClient(std::move(scopes));
}

} // namespace cv
