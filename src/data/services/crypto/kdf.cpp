#include "data/services/crypto/kdf.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/openssl_handles.h"

namespace cv::crypto {

using namespace detail;

namespace {

// Fetching the MAC and digest is the costly part of an HMAC in OpenSSL 3;
// one configured context is built once and duplicated per computation.
const EVP_MAC_CTX *hmacTemplate() {
    static const MacCtx context = [] {
        EVP_MAC *mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
        if (!mac) return MacCtx();
        MacCtx ctx(EVP_MAC_CTX_new(mac));
        EVP_MAC_free(mac);
        char digest[] = OSSL_DIGEST_NAME_SHA2_256;
        OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
        if (ctx && EVP_MAC_CTX_set_params(ctx.get(), params) != 1) return MacCtx();
        return ctx;
    }();
    if (!context) throw CryptoError("HMAC-SHA-256 is not available");
    return context.get();
}

// HMAC over the concatenation of up to three parts, without copying them.
QByteArray hmacParts(const QByteArray &key, std::initializer_list<const QByteArray *> parts) {
    MacCtx ctx(EVP_MAC_CTX_dup(hmacTemplate()));
    // A zero-length key is legal for HMAC; OpenSSL needs a non-null pointer.
    static const unsigned char emptyKey = 0;
    const unsigned char *keyBytes = key.isEmpty() ? &emptyKey : bytes(key);
    if (!ctx || EVP_MAC_init(ctx.get(), keyBytes, key.size(), nullptr) != 1) throw CryptoError("HMAC failed");
    for (const QByteArray *part : parts) {
        if (!part->isEmpty() && EVP_MAC_update(ctx.get(), bytes(*part), part->size()) != 1)
            throw CryptoError("HMAC failed");
    }
    QByteArray out(kSha256Length, Qt::Uninitialized);
    size_t length = 0;
    if (EVP_MAC_final(ctx.get(), bytes(out), &length, out.size()) != 1 || length != size_t(kSha256Length))
        throw CryptoError("HMAC failed");
    return out;
}

} // namespace

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data) { return hmacParts(key, {&data}); }

bool hmacSha256Verify(const QByteArray &key, const QByteArray &data, const QByteArray &tag) {
    if (tag.size() != kSha256Length) return false;
    const QByteArray expected = hmacSha256(key, data);
    return CRYPTO_memcmp(expected.constData(), tag.constData(), kSha256Length) == 0;
}

QByteArray hkdfSha256(const QByteArray &inputKeyMaterial, const QByteArray &salt, const QByteArray &info, int length) {
    if (length < 0 || length > 255 * kSha256Length) throw CryptoError("Invalid HKDF output length");
    const QByteArray pseudoRandomKey =
        hmacSha256(salt.isEmpty() ? QByteArray(kSha256Length, '\0') : salt, inputKeyMaterial);
    QByteArray output;
    output.reserve(length);
    QByteArray block;
    for (int counter = 1; output.size() < length; ++counter) {
        const QByteArray counterByte(1, char(counter));
        block = hmacParts(pseudoRandomKey, {&block, &info, &counterByte});
        output.append(block);
    }
    output.truncate(length);
    return output;
}

} // namespace cv::crypto
