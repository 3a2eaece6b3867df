/*
 * Wraps raw 32-byte keys in OpenSSL handles and runs X25519 on them, throwing CryptoError on every
 * failure path. Both sharedSecret overloads check the peer key's length first, then build a handle
 * for the own key and pass it to one common derivation. They differ only in how that handle is
 * made: from the private key alone, or from both halves. Key generation goes through
 * keyPairFromPrivateKey, so a new pair and a rebuilt one get their public key the same way. No
 * state is kept between calls.
 */
#include "data/services/crypto/x25519.h"

#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/openssl_handles.h"
#include "data/services/crypto/random_source.h"

#include <openssl/core_names.h>
#include <openssl/params.h>

namespace cv::crypto {

using namespace detail;

namespace {

Pkey privateKeyHandle(const QByteArray &privateKey) {
    if (privateKey.size() != X25519::kKeyLength) throw CryptoError("Invalid X25519 private key length");
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(privateKey), privateKey.size()));
    if (!key) throw CryptoError("Invalid X25519 private key");
    return key;
}

// Both halves go in, so that OpenSSL takes the public key as given instead
// of deriving it (a scalar multiplication) from the private one.
Pkey keyPairHandle(const X25519KeyPair &pair) {
    // Both lengths must be checked before the parameters are built, because those state 32 bytes
    // whatever the arrays hold; a shorter array would be read past its end.
    if (pair.privateKey.size() != X25519::kKeyLength || pair.publicKey.size() != X25519::kKeyLength)
        throw CryptoError("Invalid X25519 private key length");
    // The parameters point into the pair's own buffers, so the pair must outlive the fromdata
    // call. The const_cast only satisfies the constructor's signature, as importing reads these
    // bytes.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, const_cast<char *>(pair.privateKey.constData()),
                                          size_t(X25519::kKeyLength)),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<char *>(pair.publicKey.constData()),
                                          size_t(X25519::kKeyLength)),
        OSSL_PARAM_construct_end()};
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "X25519", nullptr));
    EVP_PKEY *key = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params) != 1)
        throw CryptoError("Invalid X25519 private key");
    return Pkey(key);
}

void checkPeerKey(const QByteArray &peerPublicKey) {
    if (peerPublicKey.size() != X25519::kKeyLength) throw CryptoError("Invalid X25519 public key length");
}

// Relies on checkPeerKey having run, and owns the handle of the own key for the length of the
// call.
QByteArray derive(Pkey own, const QByteArray &peerPublicKey) {
    Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(peerPublicKey), peerPublicKey.size()));
    if (!peer) throw CryptoError("Invalid X25519 public key");
    PkeyCtx ctx(EVP_PKEY_CTX_new(own.get(), nullptr));
    QByteArray secret(X25519::kKeyLength, Qt::Uninitialized);
    // Goes in as the buffer's capacity and comes back as the number of bytes written, hence the
    // comparison with 32 afterwards.
    size_t length = secret.size();
    // OpenSSL itself refuses an all-zero result; both paths end in the same error.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), bytes(secret), &length) != 1 || length != size_t(X25519::kKeyLength))
        throw CryptoError("X25519 key agreement failed");
    // ORs all 32 bytes together without stopping early, so the result is zero only when every byte
    // is zero.
    char accumulated = 0;
    for (char byte : secret)
        accumulated |= byte;
    if (accumulated == 0) throw CryptoError("X25519 key agreement failed");
    return secret;
}

} // namespace

// Any 32 random bytes will do as a private key, since X25519 clamps the scalar itself.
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
    checkPeerKey(peerPublicKey);
    return derive(privateKeyHandle(privateKey), peerPublicKey);
}

QByteArray X25519::sharedSecret(const X25519KeyPair &own, const QByteArray &peerPublicKey) {
    checkPeerKey(peerPublicKey);
    return derive(keyPairHandle(own), peerPublicKey);
}

} // namespace cv::crypto
