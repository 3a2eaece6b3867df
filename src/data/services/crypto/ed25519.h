#pragma once
// Ed25519 signatures (RFC 8032) on raw keys: a 32-byte seed as the private
// key, a 32-byte public key and 64-byte signatures.

#include <QByteArray>

namespace cv::crypto {

struct Ed25519KeyPair {
    QByteArray privateKey; // 32-byte seed
    QByteArray publicKey;  // 32 bytes
};

class Ed25519 {
public:
    static constexpr int kKeyLength = 32;
    static constexpr int kSignatureLength = 64;

    static Ed25519KeyPair generateKeyPair();
    static Ed25519KeyPair keyPairFromSeed(const QByteArray &seed);
    static QByteArray sign(const QByteArray &privateKey, const QByteArray &message);
    // False for any malformed key or signature as well as a mismatch.
    static bool verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);
};

} // namespace cv::crypto
