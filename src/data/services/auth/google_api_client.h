#pragma once
// An HTTP client for Google's APIs (the Drive client of the key backup) that
// puts the access token on every request and renews it with the refresh token
// once it has expired. Renewed tokens live only in this client.

#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "data/services/api/http_transport.h"
#include "data/services/auth/google_credentials.h"
#include "data/services/auth/google_oauth_settings.h"
#include "util/async.h"

namespace cv {

class GoogleApiClient {
public:
    // Raises std::invalid_argument unless the credentials are of type
    // "Bearer" and hold a refresh token.
    GoogleApiClient(GoogleCredentials credentials, GoogleOAuthSettings settings,
                    std::shared_ptr<HttpTransport> transport = std::make_shared<HttpTransport>());

    // Renews an expired access token first; a failed renewal raises.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    const GoogleCredentials &credentials() const { return _credentials; }

private:
    // One renewal shared by every request that finds the token expired.
    QCoro::Task<void> _renewOnce();
    QCoro::Task<void> _renew();

    GoogleCredentials _credentials;
    GoogleOAuthSettings _settings;
    std::shared_ptr<HttpTransport> _transport;
    SingleFlight<void> _renewal;
};

} // namespace cv
