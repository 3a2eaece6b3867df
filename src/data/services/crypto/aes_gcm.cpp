/*
 * Runs AES-256-GCM through OpenSSL's EVP calls. seal draws a nonce, lets encrypt produce the three
 * parts and joins them; open splits the joined bytes at fixed offsets and leaves the rest to
 * decrypt, which returns the plain text only after the tag has matched. Wrong key or nonce sizes
 * and failing OpenSSL calls raise CryptoError, while a tag that is rejected raises its subclass
 * AuthenticationError. Each operation has its own cipher context; only the fetched cipher is
 * shared.
 */
#include "data/services/crypto/aes_gcm.h"

#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/openssl_handles.h"
#include "data/services/crypto/random_source.h"

namespace cv::crypto {

using namespace detail;

namespace {

// OpenSSL receives bare pointers and reads 32 and 12 bytes whatever the arrays hold, so a shorter
// array would be read past its end. This has to run before startCipher.
void checkSizes(const QByteArray &key, const QByteArray &nonce) {
    if (key.size() != AesGcm::kKeyLength) throw CryptoError("Invalid AES-256-GCM key length");
    if (nonce.size() != AesGcm::kNonceLength) throw CryptoError("Invalid AES-GCM nonce length");
}

// Fetched once: EVP_aes_256_gcm() makes OpenSSL 3 look the cipher up again
// on every initialisation.
const EVP_CIPHER *aes256Gcm() {
    static EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    if (!cipher) throw CryptoError("AES-256-GCM is not available");
    return cipher;
}

CipherCtx startCipher(const QByteArray &key, const QByteArray &nonce, bool encrypting) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    // 12 bytes is the default GCM nonce length, so key and nonce go in at once.
    if (!ctx || EVP_CipherInit_ex(ctx.get(), aes256Gcm(), nullptr, bytes(key), bytes(nonce), encrypting ? 1 : 0) != 1)
        throw CryptoError("AES-GCM initialisation failed");
    return ctx;
}

// Must come after the initialisation and before the text. The null output pointer is what tells
// OpenSSL that these bytes are authenticated but not encrypted.
void addAssociatedData(EVP_CIPHER_CTX *ctx, const QByteArray &associatedData) {
    int ignored = 0;
    if (!associatedData.isEmpty() &&
        EVP_CipherUpdate(ctx, nullptr, &ignored, bytes(associatedData), associatedData.size()) != 1)
        throw CryptoError("AES-GCM failed");
}

} // namespace

std::optional<SecretBox> secretBoxFromCombinedBytes(const QByteArray &combined) {
    // With 33 bytes the split is 12 for the nonce, 33 - 28 = 5 for the ciphertext and 16 for the
    // tag. Exactly 28 bytes is valid and gives an empty ciphertext.
    if (combined.size() < AesGcm::kMinCombinedLength) return std::nullopt;
    return SecretBox{combined.first(AesGcm::kNonceLength),
                     combined.mid(AesGcm::kNonceLength, combined.size() - AesGcm::kMinCombinedLength),
                     combined.last(AesGcm::kTagLength)};
}

SecretBox AesGcm::encrypt(const QByteArray &key, const QByteArray &nonce, const QByteArray &plainText,
                          const QByteArray &associatedData) {
    checkSizes(key, nonce);
    CipherCtx ctx = startCipher(key, nonce, true);
    addAssociatedData(ctx.get(), associatedData);
    // GCM adds no padding, so the ciphertext is as long as the plain text.
    QByteArray cipherText(plainText.size(), Qt::Uninitialized);
    int length = 0;
    if (!plainText.isEmpty() &&
        EVP_EncryptUpdate(ctx.get(), bytes(cipherText), &length, bytes(plainText), plainText.size()) != 1)
        throw CryptoError("AES-GCM encryption failed");
    int finalLength = 0;
    unsigned char finalBlock[16]; // GCM writes nothing here; the call wants a buffer
    QByteArray tag(kTagLength, Qt::Uninitialized);
    // The tag can be read only after the final call, so the order of these two conditions matters.
    if (EVP_EncryptFinal_ex(ctx.get(), finalBlock, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, tag.data()) != 1)
        throw CryptoError("AES-GCM encryption failed");
    return {nonce, cipherText, tag};
}

QByteArray AesGcm::decrypt(const QByteArray &key, const SecretBox &box, const QByteArray &associatedData) {
    checkSizes(key, box.nonce);
    // OpenSSL is told below to read 16 tag bytes, so any other length is refused first, as a
    // failed authentication.
    if (box.tag.size() != kTagLength) throw AuthenticationError();
    CipherCtx ctx = startCipher(key, box.nonce, false);
    addAssociatedData(ctx.get(), associatedData);
    QByteArray plainText(box.cipherText.size(), Qt::Uninitialized);
    int length = 0;
    if (!box.cipherText.isEmpty() &&
        EVP_DecryptUpdate(ctx.get(), bytes(plainText), &length, bytes(box.cipherText), box.cipherText.size()) != 1)
        throw CryptoError("AES-GCM decryption failed");
    QByteArray tag = box.tag;
    int finalLength = 0;
    unsigned char finalBlock[16]; // GCM writes nothing here; the call wants a buffer
    // The expected tag has to be set before the final call, which compares it. Until that succeeds
    // the decrypted bytes are unverified, and the throw discards them.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), finalBlock, &finalLength) != 1)
        throw AuthenticationError();
    return plainText;
}

QByteArray AesGcm::seal(const QByteArray &key, const QByteArray &plainText, const QByteArray &associatedData) {
    // Reusing a nonce under the same key breaks GCM, so each call draws a new one. It travels in
    // front of the ciphertext, where open finds it.
    return encrypt(key, randomBytes(kNonceLength), plainText, associatedData).combined();
}

QByteArray AesGcm::open(const QByteArray &key, const QByteArray &combined, const QByteArray &associatedData) {
    const auto box = secretBoxFromCombinedBytes(combined);
    if (!box) throw CryptoError("Ciphertext too short");
    return decrypt(key, *box, associatedData);
}

} // namespace cv::crypto
