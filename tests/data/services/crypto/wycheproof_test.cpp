// Every primitive against the Wycheproof vectors: valid vectors must give the
// expected output, invalid ones must be rejected. Only the sizes the engine
// uses are exercised; the others are counted as skipped.

#include <gtest/gtest.h>

#include "data/services/crypto/aes_gcm.h"
#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/ed25519.h"
#include "data/services/crypto/kdf.h"
#include "data/services/crypto/x25519.h"
#include "wycheproof_support.h"

namespace cv::crypto {
namespace {

using test::hexField;
using test::vectorLabel;

// The filter runs per group, because key, nonce and tag size are group properties. For a supported
// vector the test goes both ways: encrypt() must reproduce the published bytes, and decrypt() must
// recover the message from them.
TEST(Wycheproof, AesGcm256WithTwelveByteNonce) {
    const Json suite = test::loadWycheproof("aes_gcm_test.json");
    test::VectorTally tally;
    for (const Json &group : suite.at("testGroups")) {
        // The file gives sizes in bits: a 32-byte key, a 12-byte nonce and a 16-byte tag. All
        // three must fit, and each vector of another group still adds one to the skipped count.
        const bool supported = group.at("keySize") == 256 && group.at("ivSize") == 96 && group.at("tagSize") == 128;
        for (const Json &vector : group.at("tests")) {
            if (!supported) {
                ++tally.skipped;
                continue;
            }
            const QByteArray key = hexField(vector, "key"), iv = hexField(vector, "iv"), aad = hexField(vector, "aad");
            const QByteArray msg = hexField(vector, "msg"), ct = hexField(vector, "ct"), tag = hexField(vector, "tag");
            const std::string result = vector.at("result");
            // The box is built from the vector's own bytes, not from what encrypt() returned, so
            // an error made alike in both directions cannot hide.
            const SecretBox box{iv, ct, tag};
            if (result == "valid") {
                const SecretBox sealed = AesGcm::encrypt(key, iv, msg, aad);
                EXPECT_EQ(sealed.cipherText, ct) << vectorLabel(vector);
                EXPECT_EQ(sealed.tag, tag) << vectorLabel(vector);
                EXPECT_EQ(AesGcm::decrypt(key, box, aad), msg) << vectorLabel(vector);
                // The combined layout opens the same bytes.
                EXPECT_EQ(AesGcm::open(key, box.combined(), aad), msg) << vectorLabel(vector);
                ++tally.valid;
            } else {
                // Whatever is not marked "valid" lands here, so any other result word in the file
                // also demands a rejection.
                EXPECT_THROW(AesGcm::decrypt(key, box, aad), CryptoError) << vectorLabel(vector);
                ++tally.invalid;
            }
        }
    }
    tally.report("AES-GCM");
    // Without these two checks a file whose groups all fail the size filter would pass with
    // nothing tested.
    EXPECT_GT(tally.valid, 0);
    EXPECT_GT(tally.invalid, 0);
}

// Sorts each vector into one of three outcomes: marked invalid, all-zero shared secret, or an
// exact secret to compare. The order of the branches decides where a vector is counted.
TEST(Wycheproof, X25519) {
    const Json suite = test::loadWycheproof("x25519_test.json");
    test::VectorTally tally;
    int zeroSharedRejected = 0;
    for (const Json &group : suite.at("testGroups")) {
        ASSERT_EQ(group.at("curve"), "curve25519");
        for (const Json &vector : group.at("tests")) {
            const QByteArray priv = hexField(vector, "private"), pub = hexField(vector, "public");
            const QByteArray shared = hexField(vector, "shared");
            const std::string result = vector.at("result");
            // Tested before the zero check, so an invalid vector whose shared field is all zeros
            // is counted as invalid and not in zeroSharedRejected.
            if (result == "invalid") {
                EXPECT_THROW(X25519::sharedSecret(priv, pub), CryptoError) << vectorLabel(vector);
                ++tally.invalid;
            } else if (shared == QByteArray(32, '\0')) {
                // "acceptable" low-order public keys: the engine refuses a zero secret.
                EXPECT_THROW(X25519::sharedSecret(priv, pub), CryptoError) << vectorLabel(vector);
                ++zeroSharedRejected;
            } else {
                // Vectors marked "acceptable" with a non-zero secret come here too: they must give
                // the exact secret and are tallied as valid.
                EXPECT_EQ(X25519::sharedSecret(priv, pub), shared) << vectorLabel(vector);
                ++tally.valid;
            }
        }
    }
    tally.report("X25519");
    std::printf("[X25519] %d all-zero shared secrets rejected\n", zeroSharedRejected);
    // The invalid count is printed but not required. The zero-secret count is required, because it
    // shows that the refusal of low-order keys was really exercised.
    EXPECT_GT(tally.valid, 0);
    EXPECT_GT(zeroSharedRejected, 0);
}

TEST(Wycheproof, Ed25519Verify) {
    const Json suite = test::loadWycheproof("ed25519_test.json");
    test::VectorTally tally;
    for (const Json &group : suite.at("testGroups")) {
        const QByteArray publicKey = hexField(group.at("publicKey"), "pk");
        // Stays empty when the group has no "sk" field; the signing comparison below is then left
        // out while verification still runs.
        const QByteArray privateKey =
            group.at("publicKey").contains("sk") ? hexField(group.at("publicKey"), "sk") : QByteArray();
        for (const Json &vector : group.at("tests")) {
            const QByteArray msg = hexField(vector, "msg"), sig = hexField(vector, "sig");
            if (vector.at("result") == "valid") {
                EXPECT_TRUE(Ed25519::verify(publicKey, msg, sig)) << vectorLabel(vector);
                if (!privateKey.isEmpty()) {
                    // Ed25519 is deterministic: our signature equals the vector's.
                    EXPECT_EQ(Ed25519::sign(privateKey, msg), sig) << vectorLabel(vector);
                }
                ++tally.valid;
            } else {
                // A bad signature has to come back as false. An exception from verify() would fail
                // the test, unlike in the AES-GCM and X25519 tests, where throwing is the expected
                // answer.
                EXPECT_FALSE(Ed25519::verify(publicKey, msg, sig)) << vectorLabel(vector);
                ++tally.invalid;
            }
        }
    }
    tally.report("Ed25519");
    EXPECT_GT(tally.valid, 0);
    EXPECT_GT(tally.invalid, 0);
}

TEST(Wycheproof, HkdfSha256) {
    const Json suite = test::loadWycheproof("hkdf_sha256_test.json");
    test::VectorTally tally;
    for (const Json &group : suite.at("testGroups")) {
        for (const Json &vector : group.at("tests")) {
            const QByteArray ikm = hexField(vector, "ikm"), salt = hexField(vector, "salt");
            const QByteArray info = hexField(vector, "info"), okm = hexField(vector, "okm");
            // The wanted output length in bytes. HKDF with SHA-256 can give at most 255 blocks of
            // 32 bytes, 8160 in all, so a longer request has no answer and must throw.
            const int size = vector.at("size");
            if (vector.at("result") == "valid") {
                EXPECT_EQ(hkdfSha256(ikm, salt, info, size), okm) << vectorLabel(vector);
                ++tally.valid;
            } else {
                EXPECT_THROW(hkdfSha256(ikm, salt, info, size), CryptoError) << vectorLabel(vector);
                ++tally.invalid;
            }
        }
    }
    tally.report("HKDF-SHA-256");
    EXPECT_GT(tally.valid, 0);
    EXPECT_GT(tally.invalid, 0);
}

TEST(Wycheproof, HmacSha256FullTag) {
    const Json suite = test::loadWycheproof("hmac_sha256_test.json");
    test::VectorTally tally;
    for (const Json &group : suite.at("testGroups")) {
        // In bits, so 256 is the whole 32-byte SHA-256 output. Groups with shortened tags are
        // skipped, since hmacSha256() is compared with the complete tag.
        const bool supported = group.at("tagSize") == 256;
        for (const Json &vector : group.at("tests")) {
            if (!supported) {
                ++tally.skipped;
                continue;
            }
            const QByteArray key = hexField(vector, "key"), msg = hexField(vector, "msg"),
                             tag = hexField(vector, "tag");
            if (vector.at("result") == "valid") {
                // The tag is checked twice: once against the recomputed value, once through the
                // verify function. Invalid vectors need the verify function alone, which must
                // return false.
                EXPECT_EQ(hmacSha256(key, msg), tag) << vectorLabel(vector);
                EXPECT_TRUE(hmacSha256Verify(key, msg, tag)) << vectorLabel(vector);
                ++tally.valid;
            } else {
                EXPECT_FALSE(hmacSha256Verify(key, msg, tag)) << vectorLabel(vector);
                ++tally.invalid;
            }
        }
    }
    tally.report("HMAC-SHA-256");
    EXPECT_GT(tally.valid, 0);
    EXPECT_GT(tally.invalid, 0);
}

} // namespace
} // namespace cv::crypto
