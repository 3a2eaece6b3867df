#pragma once
// X25519 key agreement (RFC 7748) on raw 32-byte keys.

#include <QByteArray>

namespace cv::crypto {

struct X25519KeyPair {
    QByteArray privateKey; // 32 bytes
    QByteArray publicKey;  // 32 bytes
};

class X25519 {
public:
    static constexpr int kKeyLength = 32;

    // A new pair whose private key is 32 bytes of the current random source.
    static X25519KeyPair generateKeyPair();
    // Rebuilds the pair from a stored private key; throws CryptoError on a bad length.
    static X25519KeyPair keyPairFromPrivateKey(const QByteArray &privateKey);
    // The 32-byte shared secret. Throws CryptoError on bad key lengths and
    // when the result is all zero (a low-order peer key contributes nothing).
    static QByteArray sharedSecret(const QByteArray &privateKey, const QByteArray &peerPublicKey);
    // The same with the own public key at hand: OpenSSL then does not work it
    // out from the private key again, which costs as much as the agreement
    // itself. The result depends on the private key alone.
    static QByteArray sharedSecret(const X25519KeyPair &own, const QByteArray &peerPublicKey);
};

} // namespace cv::crypto
