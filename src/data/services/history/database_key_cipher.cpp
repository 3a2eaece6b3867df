/*
 * Seals bytes into base64 text and opens such text again, with AesGcm doing the encryption.
 * Opening turns bad input into an empty optional, which lets openJsonEntries pass over a bad entry
 * and go on with the rest.
 */
#include "data/services/history/database_key_cipher.h"

#include "data/services/crypto/aes_gcm.h"
#include "util/encoding.h"

namespace cv::database_cipher {

QString seal(const QByteArray &key, const QByteArray &plainText) {
    return toBase64(crypto::AesGcm::seal(key, plainText));
}

std::optional<QByteArray> open(const QByteArray &key, const QString &sealed) {
    const std::optional<QByteArray> combined = fromBase64(sealed);
    // Text that is not base64 and data below the minimum combined length both stop here, before
    // AesGcm is called.
    if (!combined || combined->size() < crypto::AesGcm::kMinCombinedLength) return std::nullopt;
    try {
        return crypto::AesGcm::open(key, *combined);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::vector<Json> openJsonEntries(const QStringList &ciphertexts, const QByteArray &key) {
    std::vector<Json> entries;
    entries.reserve(ciphertexts.size());
    for (const QString &ciphertext : ciphertexts) {
        const std::optional<QByteArray> plainText = open(key, ciphertext);
        if (!plainText) continue;
        std::optional<Json> entry = tryParseJson(*plainText);
        // A plaintext such as [1] parses but is dropped, so the result can be shorter than the
        // input and indexes need not match.
        if (entry && entry->is_object()) entries.push_back(std::move(*entry));
    }
    return entries;
}

} // namespace cv::database_cipher
