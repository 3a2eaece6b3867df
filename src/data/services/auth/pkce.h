#pragma once
// The values of one OAuth authorization-code flow with PKCE (RFC 7636, S256):
// a verifier kept on the device, its challenge sent with the authorization
// request, and a random state that the redirect must echo.

#include <QString>

namespace cv::pkce {

// 32 random bytes as base64url without padding (43 characters).
QString generateCodeVerifier();
// SHA-256 of the verifier's UTF-8 bytes as base64url without padding.
QString generateCodeChallenge(const QString &verifier);
// 32 random bytes as base64url without padding.
QString generateState();

} // namespace cv::pkce
