#pragma once
// HMAC-SHA-256 and HKDF-SHA-256 (RFC 2104, RFC 5869).

#include <QByteArray>
#include <utility>

namespace cv::crypto {

constexpr int kSha256Length = 32;

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);
// Two HMACs under one key, sharing the key schedule (the ratchet's chain step).
std::pair<QByteArray, QByteArray> hmacSha256Pair(const QByteArray &key, const QByteArray &first,
                                                 const QByteArray &second);
// Constant-time check of a full 32-byte HMAC-SHA-256 tag.
bool hmacSha256Verify(const QByteArray &key, const QByteArray &data, const QByteArray &tag);

// HKDF extract-and-expand; an empty salt means 32 zero bytes (RFC 5869).
// Throws CryptoError when `length` is not in 0..255*32.
QByteArray hkdfSha256(const QByteArray &inputKeyMaterial, const QByteArray &salt, const QByteArray &info, int length);

} // namespace cv::crypto
