#pragma once
// Who hands the key backup an authorised Google API client for the Drive:
// in the program the account's cloud-drive credentials (DesktopGoogleAuth);
// in tests a client made from a token of their own.

#include <QStringList>
#include <memory>

#include <qcoro/qcorotask.h>

#include "data/services/auth/desktop_google_auth.h"
#include "data/services/auth/google_api_client.h"

namespace cv {

class DriveAuthorizer {
public:
    virtual ~DriveAuthorizer() = default;
    // A client for `scopes`, or nullptr when none can be had.
    virtual QCoro::Task<std::shared_ptr<GoogleApiClient>> getAuthClient(QStringList scopes) = 0;
};

class DesktopDriveAuthorizer : public DriveAuthorizer {
public:
    explicit DesktopDriveAuthorizer(std::shared_ptr<DesktopGoogleAuth> googleAuth);
    QCoro::Task<std::shared_ptr<GoogleApiClient>> getAuthClient(QStringList scopes) override;

private:
    std::shared_ptr<DesktopGoogleAuth> _googleAuth;
};

} // namespace cv
