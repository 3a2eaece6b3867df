/*
 * Converts Google credentials between the struct, the nested JSON kept in the key store and the
 * flat token answer from Google. toJson and fromJson must agree on the key names, as one reads
 * what the other wrote. Both readers fill a fresh struct and raise rather than return a partial
 * one.
 */
#include "data/services/auth/google_credentials.h"

namespace cv {

Json GoogleCredentials::toJson() const {
    Json token = Json::object();
    token["type"] = tokenType;
    token["data"] = accessToken;
    token["expiry"] = expiry.toUtc().toIso8601();
    Json out = Json::object();
    out["accessToken"] = token;
    if (refreshToken) out["refreshToken"] = *refreshToken;
    // Written even when absent, whereas the refresh token's key is then left out altogether;
    // fromJson reads both as optional.
    out["idToken"] = json::orNull(idToken);
    Json scopeList = Json::array();
    for (const auto &scope : scopes)
        scopeList.push_back(scope);
    out["scopes"] = scopeList;
    return out;
}

GoogleCredentials GoogleCredentials::fromJson(const Json &json) {
    if (!json.is_object()) throw JsonTypeError("GoogleCredentials: not an object");
    const auto token = json::object(json, "accessToken");
    if (!token || !token->is_object()) throw JsonTypeError("GoogleCredentials: accessToken missing");
    GoogleCredentials credentials;
    credentials.tokenType = json::string(*token, "type");
    const auto data = json::optionalString(*token, "data");
    const auto expiry = DateTime::parse(json::string(*token, "expiry"));
    // An expiry that does not parse is refused like missing token data, since the client needs it
    // to know when to renew.
    if (!data || !expiry) throw JsonTypeError("GoogleCredentials: access token incomplete");
    credentials.accessToken = *data;
    credentials.expiry = expiry->toUtc();
    credentials.refreshToken = json::optionalString(json, "refreshToken");
    credentials.idToken = json::optionalString(json, "idToken");
    credentials.scopes = json::stringList(json, "scopes");
    return credentials;
}

GoogleCredentials GoogleCredentials::fromTokenResponse(const Json &response, const DateTime &now) {
    if (!response.is_object()) throw JsonTypeError("Google token response: not an object");
    GoogleCredentials credentials;
    const auto accessToken = json::optionalString(response, "access_token");
    if (!accessToken) throw JsonTypeError("Google token response: access_token missing");
    credentials.accessToken = *accessToken;
    // Turns a lifetime in seconds into an instant: an answer received at 12:00:00 UTC with 3600
    // adds 3,600,000 ms and expires at 13:00:00.
    credentials.expiry = now.toUtc().addMs(json::integer(response, "expires_in", 3600) * 1000);
    credentials.scopes = json::string(response, "scope").split(QLatin1Char(' '));
    credentials.tokenType = json::string(response, "token_type", QStringLiteral("Bearer"));
    // May be absent without an error here; it is the GoogleApiClient constructor that insists on
    // one.
    credentials.refreshToken = json::optionalString(response, "refresh_token");
    credentials.idToken = json::optionalString(response, "id_token");
    return credentials;
}

} // namespace cv
