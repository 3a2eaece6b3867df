/*
 * Draws random values from OpenSSL, hashes and encodes bytes with Qt, and builds tokens and
 * signature checks on top of these. Random tokens and uuids both start from randomBytes, so a
 * failing random source surfaces as an exception from any of them. Malformed input to the decoders
 * and verifiers is an ordinary result instead, reported as nothing or false. JwtSigner signs and
 * verifies with the same secret, so a token only verifies under the secret that signed it.
 */
#include "core/crypto.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QUuid>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace cv::backend {

// The buffer starts uninitialized because RAND_bytes fills it completely. On failure it throws, so
// no caller can go on with predictable bytes.
QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        throw std::runtime_error("secure random source failed");
    return bytes;
}

// Three bytes become four characters, so the default 32 bytes give 43.
QString randomToken(int bytes) { return QString::fromLatin1(base64UrlEncode(randomBytes(bytes))); }

QString randomUuid() {
    QByteArray bytes = randomBytes(16);
    // The high half of byte 6 carries the version and the low half stays random: 0xAB becomes
    // 0x4B.
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 must be binary 10 for the RFC 4122 variant: 0xFF becomes 0xBF.
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

QByteArray sha256(const QByteArray &data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256); }

QString sha256Hex(const QByteArray &data) { return QString::fromLatin1(sha256(data).toHex()); }

QByteArray base64UrlEncode(const QByteArray &data) {
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Empty text decodes to an empty array, which differs from the nothing returned for an illegal
// character.
std::optional<QByteArray> base64UrlDecode(const QByteArray &text) {
    auto result =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return *result;
}

std::optional<QByteArray> base64Decode(const QString &text) {
    const QByteArray latin = text.toLatin1();
    // Enforces the padding, which Qt's decoder does not insist on: "TQ==" passes, "TQ" does not.
    if (latin.size() % 4 != 0) return std::nullopt;
    auto result =
        QByteArray::fromBase64Encoding(latin, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return *result;
}

bool verifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature) {
    // The calls below pass the fixed lengths 32 and 64, so shorter arrays would be read past their
    // end.
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    EVP_PKEY *key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(publicKey.constData()), 32);
    if (!key) return false;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // Ed25519 hashes internally, hence no digest is named. Only 1 means a valid signature; 0 and
    // negative results both count as false.
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(signature.constData()), 64,
                               reinterpret_cast<const unsigned char *>(message.constData()), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

QString JwtSigner::sign(const Json &claims) const {
    const QByteArray header = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = base64UrlEncode(QByteArray::fromStdString(claims.dump()));
    const QByteArray input = header + '.' + payload;
    const QByteArray mac = QMessageAuthenticationCode::hash(input, _secret, QCryptographicHash::Sha256);
    return QString::fromLatin1(input + '.' + base64UrlEncode(mac));
}

std::optional<Json> JwtSigner::verify(const QString &token) const {
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3) return std::nullopt;
    auto header = base64UrlDecode(parts[0]);
    auto payload = base64UrlDecode(parts[1]);
    auto signature = base64UrlDecode(parts[2]);
    if (!header || !payload || !signature) return std::nullopt;
    // The MAC covers the encoded parts exactly as received; encoding the parsed JSON again could
    // change bytes and break valid tokens.
    const QByteArray expected =
        QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], _secret, QCryptographicHash::Sha256);
    // The sizes must match first, since CRYPTO_memcmp reads the same length from both. It takes
    // equally long wherever the bytes differ, so timing does not reveal how much of a guess was
    // right.
    if (expected.size() != signature->size() ||
        CRYPTO_memcmp(expected.constData(), signature->constData(), expected.size()) != 0)
        return std::nullopt;
    // Text that is not JSON becomes null here and fails the object test.
    Json headerJson = tryParseJson(*header).value_or(Json());
    if (!headerJson.is_object() || headerJson.value("alg", "") != "HS256") return std::nullopt;
    Json claims = tryParseJson(*payload).value_or(Json());
    if (!claims.is_object()) return std::nullopt;
    return claims;
}

} // namespace cv::backend
