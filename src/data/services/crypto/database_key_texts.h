#pragma once
// Texts sealed under the database key (archive entries and the archive
// outbox): base64 of nonce | ciphertext | tag, no associated data.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "util/json.h"

namespace cv::crypto {

QString encryptTextWithKey(const QByteArray &databaseKey, const QString &text);
// Nothing for any failure (bad base64, too short, wrong key, not UTF-8).
std::optional<QString> decryptTextWithKey(const QByteArray &databaseKey, const QString &cipherText);

// The readable JSON objects among `cipherTexts`, in their order; any entry
// that does not decrypt, is not strict UTF-8 or not a JSON object is skipped.
// Needs no service state, so it can run on a background worker.
QList<Json> decryptJsonEntryBatch(QStringList cipherTexts, QByteArray key);

// decryptJsonEntryBatch, on the background worker for more than 4 entries.
QCoro::Task<QList<Json>> decryptJsonEntries(QStringList cipherTexts, QByteArray key);

} // namespace cv::crypto
