// HMAC is built on the one-shot SHA-256 context: the EVP_MAC route of
// OpenSSL 3 allocates and fetches on every call, which made each ratchet
// chain step several times dearer than the hashing itself.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "data/services/crypto/kdf.h"

#include <cstring>

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include "data/services/crypto/crypto_error.h"

namespace cv::crypto {

namespace {

// SHA-256 input block size in bytes, to which HMAC pads its key.
constexpr int kBlockLength = 64;

// The inner and outer hash states after the padded key block (RFC 2104).
struct HmacKey {
    SHA256_CTX inner;
    SHA256_CTX outer;

    // A key over 64 bytes is replaced by its 32-byte digest, while one of exactly 64 is used as it
    // is. The zeroed block supplies the padding for shorter keys, and an empty key leaves it all
    // zero.
    explicit HmacKey(const QByteArray &key) {
        unsigned char block[kBlockLength] = {};
        if (key.size() > kBlockLength)
            SHA256(reinterpret_cast<const unsigned char *>(key.constData()), key.size(), block);
        else if (!key.isEmpty())
            std::memcpy(block, key.constData(), key.size());
        unsigned char pad[kBlockLength];
        for (int i = 0; i < kBlockLength; ++i)
            pad[i] = block[i] ^ 0x36;
        SHA256_Init(&inner);
        SHA256_Update(&inner, pad, kBlockLength);
        for (int i = 0; i < kBlockLength; ++i)
            pad[i] = block[i] ^ 0x5c;
        SHA256_Init(&outer);
        SHA256_Update(&outer, pad, kBlockLength);
        // Both buffers reveal the key; OPENSSL_cleanse is used because a plain memset before the
        // end of scope may be optimised away.
        OPENSSL_cleanse(block, sizeof block);
        OPENSSL_cleanse(pad, sizeof pad);
    }
    ~HmacKey() {
        OPENSSL_cleanse(&inner, sizeof inner);
        OPENSSL_cleanse(&outer, sizeof outer);
    }

    // HMAC over the concatenation of the parts.
    QByteArray mac(std::initializer_list<const QByteArray *> parts) const {
        // Works on a copy, so the prepared states stay intact and one HmacKey can serve many MACs.
        SHA256_CTX context = inner;
        for (const QByteArray *part : parts)
            if (!part->isEmpty()) SHA256_Update(&context, part->constData(), part->size());
        unsigned char innerDigest[kSha256Length];
        SHA256_Final(innerDigest, &context);
        context = outer;
        SHA256_Update(&context, innerDigest, kSha256Length);
        QByteArray out(kSha256Length, Qt::Uninitialized);
        SHA256_Final(reinterpret_cast<unsigned char *>(out.data()), &context);
        OPENSSL_cleanse(&context, sizeof context);
        return out;
    }
};

} // namespace

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data) { return HmacKey(key).mac({&data}); }

std::pair<QByteArray, QByteArray> hmacSha256Pair(const QByteArray &key, const QByteArray &first,
                                                 const QByteArray &second) {
    // The padded key is hashed once here, and each mac call starts from those saved states.
    const HmacKey prepared(key);
    return {prepared.mac({&first}), prepared.mac({&second})};
}

bool hmacSha256Verify(const QByteArray &key, const QByteArray &data, const QByteArray &tag) {
    // The comparison below reads 32 bytes from both arrays, so a tag of another length must be
    // turned away first.
    if (tag.size() != kSha256Length) return false;
    const QByteArray expected = hmacSha256(key, data);
    return CRYPTO_memcmp(expected.constData(), tag.constData(), kSha256Length) == 0;
}

QByteArray hkdfSha256(const QByteArray &inputKeyMaterial, const QByteArray &salt, const QByteArray &info, int length) {
    // The block counter is a single byte starting at 1, which limits the output to 255 blocks, or
    // 8160 bytes.
    if (length < 0 || length > 255 * kSha256Length) throw CryptoError("Invalid HKDF output length");
    // Extract step: the salt is the HMAC key and the input material the message. The result keys
    // every expand round.
    const HmacKey pseudoRandomKey(
        hmacSha256(salt.isEmpty() ? QByteArray(kSha256Length, '\0') : salt, inputKeyMaterial));
    QByteArray output;
    output.reserve(length);
    QByteArray block;
    // A length of 40 takes two rounds, giving 64 bytes that are cut to 40 below; a length of 0
    // takes none and returns an empty array.
    for (int counter = 1; output.size() < length; ++counter) {
        const QByteArray counterByte(1, char(counter));
        // Each round hashes the previous block, which is empty in the first round; mac has
        // finished reading it before the assignment replaces it.
        block = pseudoRandomKey.mac({&block, &info, &counterByte});
        output.append(block);
    }
    output.truncate(length);
    return output;
}

} // namespace cv::crypto
