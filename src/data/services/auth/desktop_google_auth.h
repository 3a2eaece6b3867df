#pragma once
// The account's cloud-drive access: Google's tokens from the sign-in, stored
// as "desktop_gdrive_creds" in the account's secure scope, turned into a
// self-renewing Google API client. Only when no usable credentials are stored
// does it ask for the Drive consent in the browser again.

#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/api/http_transport.h"
#include "data/services/auth/google_api_client.h"
#include "data/services/auth/google_credentials.h"
#include "data/services/auth/google_oauth_settings.h"
#include "data/services/crypto/key_store.h"

namespace cv {

class DesktopGoogleAuth {
public:
    static constexpr const char *kCredentialsKey = "desktop_gdrive_creds";
    static constexpr qint64 kConsentTimeoutMs = 60'000;
    static constexpr const char *kConsentTimeoutMessage = "Drive consent flow timed out after 60s";

    DesktopGoogleAuth(std::shared_ptr<crypto::KeyStore> store,
                      GoogleOAuthSettings settings = GoogleOAuthSettings::fromBuild(),
                      std::shared_ptr<HttpTransport> transport = std::make_shared<HttpTransport>());

    // A client from the stored credentials, else from a new Drive consent
    // (at most 60 s); nullptr when neither gives one.
    QCoro::Task<std::shared_ptr<GoogleApiClient>> getAuthClient(QStringList scopes);

    // Stores Google's token answer as the credentials; never fails (logged).
    QCoro::Task<void> saveFromGoogleTokenResponse(Json response);

private:
    QCoro::Task<std::optional<GoogleCredentials>> _loadCredentials();
    QCoro::Task<void> _saveCredentials(GoogleCredentials credentials);

    std::shared_ptr<crypto::KeyStore> _store;
    GoogleOAuthSettings _settings;
    std::shared_ptr<HttpTransport> _transport;
};

} // namespace cv
