/*
 * Converts a session's two tokens from and to JSON under the same two keys, with requiredText
 * turning an absent one into an error.
 */
#include "data/services/auth/auth_response.h"

#include <QHash>

namespace cv {

namespace {
// The error names the key and never a value, so no token gets into its message.
QString requiredText(const Json &json, const char *key) {
    const auto value = json::optionalString(json, key);
    if (!value) throw JsonTypeError(std::string("AuthResponse: missing ") + key);
    return *value;
}
} // namespace

AuthResponse AuthResponse::fromJson(const Json &json) {
    if (!json.is_object()) throw JsonTypeError("AuthResponse: not an object");
    return {requiredText(json, "access_token"), requiredText(json, "refresh_token")};
}

Json AuthResponse::toJson() const {
    Json out = Json::object();
    out["access_token"] = accessToken;
    out["refresh_token"] = refreshToken;
    return out;
}

QString AuthResponse::toString() const {
    return QStringLiteral("AuthResponse(accessToken: ") + accessToken.left(10) + QStringLiteral("...)");
}

// Covers the same two fields as operator==, so equal sessions hash alike.
std::size_t qHash(const AuthResponse &response, std::size_t seed) noexcept {
    return ::qHash(response.accessToken, seed) ^ ::qHash(response.refreshToken, seed);
}

} // namespace cv
