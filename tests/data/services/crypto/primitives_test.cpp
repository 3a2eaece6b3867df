// Behaviour of the primitives beyond the Wycheproof vectors: the combined
// ciphertext layout, key derivation from fixed private keys, the injectable
// random source and the refusal of malformed keys.

#include <QSet>

#include <gtest/gtest.h>

#include "data/services/crypto/aes_gcm.h"
#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/ed25519.h"
#include "data/services/crypto/kdf.h"
#include "data/services/crypto/random_source.h"
#include "data/services/crypto/x25519.h"
#include "deterministic_random.h"

namespace cv::crypto {
namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a mistyped vector shows up as a
// failed comparison below and not as an error here.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

TEST(SecretBoxLayout, SplitsNonceCipherTextAndTag) {
    // A 12-byte nonce and a 16-byte tag make 28 bytes the smallest valid input, with an empty
    // ciphertext between them; 27 is one byte short.
    EXPECT_FALSE(secretBoxFromCombinedBytes(QByteArray(27, 'x')).has_value());
    const auto shortest = secretBoxFromCombinedBytes(QByteArray(28, 'x'));
    ASSERT_TRUE(shortest.has_value());
    EXPECT_EQ(shortest->nonce.size(), 12);
    EXPECT_TRUE(shortest->cipherText.isEmpty());
    EXPECT_EQ(shortest->tag.size(), 16);

    // Each part has its own filler, so a split at the wrong offset would pull an 'n' or a 't' into
    // the ciphertext.
    QByteArray combined = QByteArray(12, 'n') + QByteArray("body") + QByteArray(16, 't');
    const auto box = secretBoxFromCombinedBytes(combined);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->cipherText, "body");
    EXPECT_EQ(box->combined(), combined);
}

TEST(AesGcmSeal, FreshNonceEachTimeAndRoundTrip) {
    const QByteArray key(32, '\x07');
    const QByteArray a = AesGcm::seal(key, "same text", "ad");
    const QByteArray b = AesGcm::seal(key, "same text", "ad");
    // Key, text and associated data are the same, so only a nonce drawn anew for each call can
    // make the results differ. GCM loses its protection when a nonce is used twice under one key.
    EXPECT_NE(a, b);
    // GCM adds no padding: 12 bytes of nonce, 9 of text and 16 of tag give 37.
    EXPECT_EQ(a.size(), 12 + 9 + 16);
    EXPECT_EQ(AesGcm::open(key, a, "ad"), "same text");
    // An empty plaintext is legal. It seals to nonce and tag alone and opens to an empty array,
    // not to an error.
    EXPECT_EQ(AesGcm::open(key, AesGcm::seal(key, {}), {}), QByteArray());
}

TEST(AesGcmSeal, RejectsWrongKeyAdTamperingAndShortInput) {
    const QByteArray key(32, '\x07');
    const QByteArray sealed = AesGcm::seal(key, "secret", "ad");
    QByteArray tampered = sealed;
    // The nonce takes bytes 0 to 11, so index 14 is the third byte of the encrypted "secret". One
    // flipped bit there must break the tag.
    tampered[14] = char(tampered[14] ^ 1);
    EXPECT_THROW(AesGcm::open(QByteArray(32, '\x08'), sealed, "ad"), AuthenticationError);
    EXPECT_THROW(AesGcm::open(key, sealed, "other"), AuthenticationError);
    // Leaving out the associated data counts as a mismatch, just as a different value does.
    EXPECT_THROW(AesGcm::open(key, sealed), AuthenticationError);
    EXPECT_THROW(AesGcm::open(key, tampered, "ad"), AuthenticationError);
    // The message is checked too, which EXPECT_THROW cannot do. FAIL() covers the case where
    // nothing is thrown.
    try {
        AesGcm::open(key, sealed.left(27), "ad");
        FAIL();
    } catch (const CryptoError &error) {
        EXPECT_STREQ(error.what(), "Ciphertext too short");
    }
    // Sixteen bytes would be a valid AES-128 key, but seal refuses that length.
    EXPECT_THROW(AesGcm::seal(QByteArray(16, 'k'), "x"), CryptoError);
}

TEST(RandomSourceInjection, FixesKeysAndNonces) {
    auto pairWithSeed = [](const char *seed) {
        // The guard lives until the lambda returns, so the key pair and the nonce both come from
        // the seeded source. Each call makes a new source and so starts its stream from the
        // beginning.
        ScopedRandomSource fixed(std::make_shared<test::DeterministicRandom>(seed));
        return std::make_pair(X25519::generateKeyPair().publicKey, AesGcm::seal(QByteArray(32, 'k'), "hi"));
    };
    EXPECT_EQ(pairWithSeed("a"), pairWithSeed("a"));
    EXPECT_NE(pairWithSeed("a"), pairWithSeed("b"));
    // The system source is back once the guard is gone.
    EXPECT_NE(randomBytes(32), randomBytes(32));
}

TEST(SystemRandom, SmallDrawsNeverRepeatAcrossBlockRefills) {
    // 12-byte draws across several refills of the buffered block, plus large draws.
    QSet<QByteArray> seen;
    // Every fifth draw takes 33 bytes and the others 12, which gives 400 large and 1,600 small
    // draws, 32,400 bytes in all. The mixed sizes keep the draws from lining up evenly with a
    // block.
    for (int i = 0; i < 2000; ++i) {
        const QByteArray draw = SystemRandomSource().bytes(i % 5 == 0 ? 33 : 12);
        // Two equal 96-bit draws are practically impossible by chance, so a hit here would mean
        // that buffered bytes were handed out twice.
        EXPECT_FALSE(seen.contains(draw));
        seen.insert(draw);
    }
    EXPECT_EQ(SystemRandomSource().bytes(5000).size(), 5000);
    EXPECT_TRUE(SystemRandomSource().bytes(0).isEmpty());
}

TEST(RandomSourceInjection, UniformStaysBelowBound) {
    ScopedRandomSource fixed(std::make_shared<test::DeterministicRandom>("uniform"));
    // The bound is not a power of two, so it cannot be met by masking bits alone. The loop checks
    // the range only, not how evenly the values are spread.
    for (int i = 0; i < 200; ++i)
        EXPECT_LT(randomUniform(16777215), 16777215u);
    // No unsigned value lies below zero, so a bound of 0 has no answer and must throw.
    EXPECT_THROW(randomUniform(0), CryptoError);
}

TEST(X25519Agreement, Rfc7748KeyPairsAgree) {
    // RFC 7748 section 6.1.
    const auto alice =
        X25519::keyPairFromPrivateKey(hex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb"));
    const auto bob =
        X25519::keyPairFromPrivateKey(hex("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6"));
    // The private keys are given unclamped: the first byte, 0x77, has its low three bits set. The
    // public keys match only if those bits are cleared for the multiplication.
    EXPECT_EQ(alice.publicKey, hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
    EXPECT_EQ(bob.publicKey, hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
    const QByteArray shared = hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(X25519::sharedSecret(alice.privateKey, bob.publicKey), shared);
    EXPECT_EQ(X25519::sharedSecret(bob.privateKey, alice.publicKey), shared);
    // With the own pair at hand the result is the same, and it rests on the
    // private key alone.
    EXPECT_EQ(X25519::sharedSecret(alice, bob.publicKey), shared);
    EXPECT_EQ(X25519::sharedSecret(bob, alice.publicKey), shared);
    // The pair is mismatched on purpose, with Alice's private key beside Bob's public key. The
    // result is still right, so sharedSecret does not check that the two halves belong together.
    EXPECT_EQ(X25519::sharedSecret({alice.privateKey, bob.publicKey}, bob.publicKey), shared);
}

TEST(X25519Agreement, RejectsBadLengthsAndZeroResult) {
    const auto pair = X25519::generateKeyPair();
    EXPECT_THROW(X25519::sharedSecret(pair.privateKey, QByteArray(31, '\x09')), CryptoError);
    EXPECT_THROW(X25519::sharedSecret(pair.privateKey.left(31), pair.publicKey), CryptoError);
    EXPECT_THROW(X25519::sharedSecret(pair.privateKey, QByteArray(32, '\0')), CryptoError);
    EXPECT_THROW(X25519::sharedSecret(pair, QByteArray(31, '\x09')), CryptoError);
    EXPECT_THROW(X25519::sharedSecret({pair.privateKey.left(31), pair.publicKey}, pair.publicKey), CryptoError);
    // The public half of the own pair has no influence on the secret, yet a wrong length there is
    // still refused.
    EXPECT_THROW(X25519::sharedSecret({pair.privateKey, pair.publicKey.left(31)}, pair.publicKey), CryptoError);
    EXPECT_THROW(X25519::sharedSecret(pair, QByteArray(32, '\0')), CryptoError);
    EXPECT_THROW(X25519::keyPairFromPrivateKey(QByteArray(33, 'x')), CryptoError);
}

TEST(Ed25519Signature, Rfc8032FirstVector) {
    const auto pair = Ed25519::keyPairFromSeed(hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"));
    EXPECT_EQ(pair.publicKey, hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
    // Ed25519 signatures are deterministic, so signing the empty message can be compared with a
    // fixed value.
    const QByteArray signature = Ed25519::sign(pair.privateKey, {});
    EXPECT_EQ(signature, hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065"
                             "224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"));
    EXPECT_TRUE(Ed25519::verify(pair.publicKey, {}, signature));
    EXPECT_FALSE(Ed25519::verify(pair.publicKey, "x", signature));
    // A key or signature of the wrong length makes verify answer false; it does not throw as the
    // X25519 functions do.
    EXPECT_FALSE(Ed25519::verify(pair.publicKey.left(31), {}, signature));
    EXPECT_FALSE(Ed25519::verify(pair.publicKey, {}, signature.left(63)));
}

TEST(Hkdf, EmptySaltMeansZeroSaltAndLengthsAreExact) {
    const QByteArray ikm("input keying material");
    // HMAC pads a short key with zeros up to its block size, so no salt and 32 zero bytes lead to
    // the same output.
    EXPECT_EQ(hkdfSha256(ikm, {}, "info", 64), hkdfSha256(ikm, QByteArray(32, '\0'), "info", 64));
    // 33 bytes need a second 32-byte block, of which one byte is kept.
    EXPECT_EQ(hkdfSha256(ikm, {}, "info", 33).size(), 33);
    // HKDF numbers its blocks with a single byte, so SHA-256 can give at most 255 * 32 = 8160
    // bytes; one more must throw.
    EXPECT_EQ(hkdfSha256(ikm, {}, "info", 8160).size(), 8160);
    EXPECT_THROW(hkdfSha256(ikm, {}, "info", 8161), CryptoError);
}

} // namespace
} // namespace cv::crypto
