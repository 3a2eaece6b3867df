#include "data/services/crypto/x25519.h"

#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/openssl_handles.h"
#include "data/services/crypto/random_source.h"

namespace cv::crypto {

using namespace detail;

namespace {

Pkey privateKeyHandle(const QByteArray &privateKey) {
    if (privateKey.size() != X25519::kKeyLength) throw CryptoError("Invalid X25519 private key length");
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(privateKey), privateKey.size()));
    if (!key) throw CryptoError("Invalid X25519 private key");
    return key;
}

} // namespace

X25519KeyPair X25519::generateKeyPair() { return keyPairFromPrivateKey(randomBytes(kKeyLength)); }

X25519KeyPair X25519::keyPairFromPrivateKey(const QByteArray &privateKey) {
    Pkey key = privateKeyHandle(privateKey);
    QByteArray publicKey(kKeyLength, Qt::Uninitialized);
    size_t length = publicKey.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), bytes(publicKey), &length) != 1 || length != size_t(kKeyLength))
        throw CryptoError("X25519 public key derivation failed");
    return {privateKey, publicKey};
}

QByteArray X25519::sharedSecret(const QByteArray &privateKey, const QByteArray &peerPublicKey) {
    if (peerPublicKey.size() != kKeyLength) throw CryptoError("Invalid X25519 public key length");
    Pkey own = privateKeyHandle(privateKey);
    Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(peerPublicKey), peerPublicKey.size()));
    if (!peer) throw CryptoError("Invalid X25519 public key");
    PkeyCtx ctx(EVP_PKEY_CTX_new(own.get(), nullptr));
    QByteArray secret(kKeyLength, Qt::Uninitialized);
    size_t length = secret.size();
    // OpenSSL itself refuses an all-zero result; both paths end in the same error.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), bytes(secret), &length) != 1 || length != size_t(kKeyLength))
        throw CryptoError("X25519 key agreement failed");
    char accumulated = 0;
    for (char byte : secret)
        accumulated |= byte;
    if (accumulated == 0) throw CryptoError("X25519 key agreement failed");
    return secret;
}

} // namespace cv::crypto
