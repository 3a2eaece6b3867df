#pragma once
// The few cryptographic pieces the stand-in needs: random tokens, hashes,
// HS256 JWTs and Ed25519 signature checks.

#include <QByteArray>
#include <QString>
#include <optional>

#include "core/http_message.h"

namespace cv::backend {

QByteArray randomBytes(int count);
QString randomToken(int bytes = 32); // base64url without padding
QString randomUuid();                // lower-case version 4 uuid
QByteArray sha256(const QByteArray &data);
QString sha256Hex(const QByteArray &data);
QByteArray base64UrlEncode(const QByteArray &data); // no padding
std::optional<QByteArray> base64UrlDecode(const QByteArray &text);
// Standard base64 with padding, strictly: nothing on any other text.
std::optional<QByteArray> base64Decode(const QString &text);

bool verifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

// JWTs with HMAC-SHA256 under one secret.
class JwtSigner {
public:
    explicit JwtSigner(QByteArray secret) : _secret(std::move(secret)) {}
    QString sign(const Json &claims) const;
    // The claims of a token whose signature holds, or nothing. Expiry is the
    // caller's business.
    std::optional<Json> verify(const QString &token) const;

private:
    QByteArray _secret;
};

} // namespace cv::backend
