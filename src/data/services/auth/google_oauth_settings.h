#pragma once
// Where Google's sign-in lives and which OAuth client this program is. Build
// settings, each overridable by an environment variable of the same name
// (CORVANTIS_GOOGLE_AUTH_URL, CORVANTIS_GOOGLE_TOKEN_URL,
// CORVANTIS_GOOGLE_CLIENT_ID, CORVANTIS_GOOGLE_CLIENT_SECRET).
// The client secret is never logged.

#include <QString>
#include <QUrl>

namespace cv {

struct GoogleOAuthSettings {
    QUrl authorizationUrl;
    QUrl tokenUrl;
    QString clientId;
    QString clientSecret;

    static GoogleOAuthSettings fromBuild();
};

} // namespace cv
