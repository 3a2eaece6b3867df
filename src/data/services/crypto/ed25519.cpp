/*
 * Signs and verifies with OpenSSL's EVP interface on raw keys, building a fresh key handle for
 * each call. Key generation and signing both go through privateKeyHandle and report failure as
 * CryptoError, whereas verify answers false.
 */
#include "data/services/crypto/ed25519.h"

#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/openssl_handles.h"
#include "data/services/crypto/random_source.h"

namespace cv::crypto {

using namespace detail;

namespace {

Pkey privateKeyHandle(const QByteArray &seed) {
    if (seed.size() != Ed25519::kKeyLength) throw CryptoError("Invalid Ed25519 private key length");
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(seed), seed.size()));
    if (!key) throw CryptoError("Invalid Ed25519 private key");
    return key;
}

} // namespace

// Any 32 random bytes form a valid seed, so generation is just derivation from a random one.
Ed25519KeyPair Ed25519::generateKeyPair() { return keyPairFromSeed(randomBytes(kKeyLength)); }

Ed25519KeyPair Ed25519::keyPairFromSeed(const QByteArray &seed) {
    Pkey key = privateKeyHandle(seed);
    QByteArray publicKey(kKeyLength, Qt::Uninitialized);
    // In: the buffer's capacity; out: the bytes written, which is why it is checked again after
    // the call.
    size_t length = publicKey.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), bytes(publicKey), &length) != 1 || length != size_t(kKeyLength))
        throw CryptoError("Ed25519 public key derivation failed");
    return {seed, publicKey};
}

QByteArray Ed25519::sign(const QByteArray &privateKey, const QByteArray &message) {
    Pkey key = privateKeyHandle(privateKey);
    MdCtx ctx(EVP_MD_CTX_new());
    QByteArray signature(kSignatureLength, Qt::Uninitialized);
    size_t length = signature.size();
    // The digest argument is null because Ed25519 does its own hashing; OpenSSL supports it only
    // through the one-shot EVP_DigestSign, not through update and final calls.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), bytes(signature), &length, bytes(message), message.size()) != 1 ||
        length != size_t(kSignatureLength))
        throw CryptoError("Ed25519 signing failed");
    return signature;
}

bool Ed25519::verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature) {
    if (publicKey.size() != kKeyLength || signature.size() != kSignatureLength) return false;
    Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), publicKey.size()));
    if (!key) return false;
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Compared with 1 because OpenSSL may also return a negative value on error, which would
    // convert to true.
    return EVP_DigestVerify(ctx.get(), bytes(signature), signature.size(), bytes(message), message.size()) == 1;
}

} // namespace cv::crypto
