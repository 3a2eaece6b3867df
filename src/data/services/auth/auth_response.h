#pragma once
// One backend session: the access token (a JWT used as bearer token) and the
// refresh token for "/auth/refresh".

#include <QString>
#include <cstddef>

#include "util/json.h"

namespace cv {

struct AuthResponse {
    QString accessToken;
    QString refreshToken;

    // Both keys are required texts; anything else raises JsonTypeError.
    static AuthResponse fromJson(const Json &json);
    Json toJson() const;
    // Shows only the first ten characters of the access token.
    QString toString() const;

    bool operator==(const AuthResponse &other) const = default;
};

std::size_t qHash(const AuthResponse &response, std::size_t seed = 0) noexcept;

} // namespace cv
