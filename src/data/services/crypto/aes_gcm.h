#pragma once
// AES-256-GCM with 12-byte nonces and 16-byte tags, and the one byte layout
// in which every symmetric ciphertext of the system is kept:
// nonce (12) | ciphertext | tag (16).

#include <QByteArray>
#include <optional>

namespace cv::crypto {

struct SecretBox {
    QByteArray nonce;
    QByteArray cipherText;
    QByteArray tag;

    QByteArray combined() const { return nonce + cipherText + tag; }
};

// Splits the combined layout; nothing when shorter than nonce plus tag.
std::optional<SecretBox> secretBoxFromCombinedBytes(const QByteArray &combined);

class AesGcm {
public:
    static constexpr int kKeyLength = 32;
    static constexpr int kNonceLength = 12;
    static constexpr int kTagLength = 16;
    static constexpr int kMinCombinedLength = kNonceLength + kTagLength;

    // Encrypts under a fresh random nonce; answers the combined layout.
    static QByteArray seal(const QByteArray &key, const QByteArray &plainText, const QByteArray &associatedData = {});
    // Throws CryptoError("Ciphertext too short") under 28 bytes and
    // AuthenticationError when the tag does not match.
    static QByteArray open(const QByteArray &key, const QByteArray &combined, const QByteArray &associatedData = {});

    // The raw operations on a given nonce (test vectors, and seal/open).
    static SecretBox encrypt(const QByteArray &key, const QByteArray &nonce, const QByteArray &plainText,
                             const QByteArray &associatedData = {});
    static QByteArray decrypt(const QByteArray &key, const SecretBox &box, const QByteArray &associatedData = {});
};

} // namespace cv::crypto
