/*
 * Seals texts into base64 and opens them again, turning each failure on the way back into an empty
 * result. The batch form builds on the single one and also parses JSON, either in place or on a
 * worker.
 */
#include "data/services/crypto/database_key_texts.h"

#include <QStringDecoder>

#include "data/services/crypto/aes_gcm.h"
#include "util/async.h"
#include "util/encoding.h"

namespace cv::crypto {

namespace {

constexpr int kInPlaceLimit = 4;

std::optional<QString> strictUtf8(const QByteArray &bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens on this assignment, so hasError means something only afterwards.
    // Stateless makes a sequence cut off at the end an error too.
    QString text = utf8(bytes);
    if (utf8.hasError()) return std::nullopt;
    return text;
}

} // namespace

QString encryptTextWithKey(const QByteArray &databaseKey, const QString &text) {
    return toBase64(AesGcm::seal(databaseKey, text.toUtf8()));
}

std::optional<QString> decryptTextWithKey(const QByteArray &databaseKey, const QString &cipherText) {
    try {
        const auto combined = fromBase64(cipherText);
        if (!combined || combined->size() < AesGcm::kMinCombinedLength) return std::nullopt;
        return strictUtf8(AesGcm::open(databaseKey, *combined));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QList<Json> decryptJsonEntryBatch(QStringList cipherTexts, QByteArray key) {
    QList<Json> entries;
    for (const QString &cipherText : cipherTexts) {
        const auto text = decryptTextWithKey(key, cipherText);
        // Skipped entries leave no gap, so positions in the result need not match those in the
        // input.
        if (!text) continue;
        auto json = tryParseJson(text->toUtf8());
        if (json && json->is_object()) entries.append(std::move(*json));
    }
    return entries;
}

QCoro::Task<QList<Json>> decryptJsonEntries(QStringList cipherTexts, QByteArray key) {
    if (cipherTexts.isEmpty()) co_return QList<Json>();
    // Four entries are decrypted on the calling thread, five go to the worker.
    if (cipherTexts.size() <= kInPlaceLimit) co_return decryptJsonEntryBatch(cipherTexts, key);
    QList<Json> entries = co_await runInBackground(&decryptJsonEntryBatch, cipherTexts, key);
    co_return entries;
}

} // namespace cv::crypto
