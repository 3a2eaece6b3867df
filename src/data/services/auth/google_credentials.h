#pragma once
// Google's tokens kept as the account's cloud-drive credentials, in the JSON
// form stored under "desktop_gdrive_creds".

#include <QString>
#include <QStringList>
#include <optional>

#include "util/date_time.h"
#include "util/json.h"

namespace cv {

struct GoogleCredentials {
    QString tokenType = QStringLiteral("Bearer");
    QString accessToken;
    // When the access token expires, UTC.
    DateTime expiry;
    std::optional<QString> refreshToken;
    std::optional<QString> idToken;
    QStringList scopes;

    // {"accessToken":{"type","data","expiry"},"refreshToken"?,"idToken","scopes"}.
    Json toJson() const;
    // Raises JsonTypeError when a part is missing or of another type.
    static GoogleCredentials fromJson(const Json &json);
    // Google's token answer received at `now`: "expires_in" (3600 when
    // absent), "scope" split at blanks, "token_type" ("Bearer" when absent),
    // "access_token" (required), "refresh_token", "id_token".
    static GoogleCredentials fromTokenResponse(const Json &response, const DateTime &now);
};

} // namespace cv
