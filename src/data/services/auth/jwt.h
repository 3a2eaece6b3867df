#pragma once
// Reading the claims of a backend access token. The device does not verify
// the signature: the claims only tell which account a token belongs to and
// when it expires; the backend judges the token itself.

#include <QString>
#include <optional>

#include "util/json.h"

namespace cv::jwt {

// The payload (second of exactly three dot-separated parts, base64url) as a
// JSON object; nullopt when the token is unreadable.
std::optional<Json> payload(const QString &token);
// The end of year 9999 UTC; a later "exp" is no time.
inline constexpr qint64 kMaxExpirySeconds = 253'402'300'799;

// "exp" in seconds since the epoch; nullopt when unreadable, missing,
// negative or beyond kMaxExpirySeconds.
std::optional<qint64> expirySeconds(const QString &token);
// "sub" when it is a text; nullopt otherwise.
std::optional<QString> subject(const QString &token);

} // namespace cv::jwt
