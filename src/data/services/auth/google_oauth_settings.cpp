/*
 * Builds the OAuth settings from compile-time values that the environment can override at run
 * time.
 */
#include "data/services/auth/google_oauth_settings.h"

#ifndef CORVANTIS_GOOGLE_AUTH_URL
// A build that defines the macro itself replaces this default.
#define CORVANTIS_GOOGLE_AUTH_URL "https://accounts.google.com/o/oauth2/v2/auth"
#endif
#ifndef CORVANTIS_GOOGLE_TOKEN_URL
#define CORVANTIS_GOOGLE_TOKEN_URL "https://oauth2.googleapis.com/token"
#endif
#ifndef CORVANTIS_GOOGLE_CLIENT_ID
#define CORVANTIS_GOOGLE_CLIENT_ID ""
#endif
#ifndef CORVANTIS_GOOGLE_CLIENT_SECRET
#define CORVANTIS_GOOGLE_CLIENT_SECRET ""
#endif

namespace cv {

namespace {
// Trims before testing for emptiness, so a variable set to blanks counts as unset and the build
// value applies.
QString setting(const char *name, const char *buildValue) {
    const QString fromEnvironment = qEnvironmentVariable(name).trimmed();
    return fromEnvironment.isEmpty() ? QString::fromUtf8(buildValue) : fromEnvironment;
}
} // namespace

GoogleOAuthSettings GoogleOAuthSettings::fromBuild() {
    // The order must match the struct's fields, as they are filled by position.
    return {QUrl(setting("CORVANTIS_GOOGLE_AUTH_URL", CORVANTIS_GOOGLE_AUTH_URL)),
            QUrl(setting("CORVANTIS_GOOGLE_TOKEN_URL", CORVANTIS_GOOGLE_TOKEN_URL)),
            setting("CORVANTIS_GOOGLE_CLIENT_ID", CORVANTIS_GOOGLE_CLIENT_ID),
            setting("CORVANTIS_GOOGLE_CLIENT_SECRET", CORVANTIS_GOOGLE_CLIENT_SECRET)};
}

} // namespace cv
