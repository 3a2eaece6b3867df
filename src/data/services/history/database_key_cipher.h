#pragma once
// Texts and JSON entries sealed under the database key, in the combined
// layout (nonce | ciphertext | tag) and carried as standard base64. Plain
// functions of their arguments, so they can run on a background worker.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "util/json.h"

namespace cv::database_cipher {

// base64 of AES-256-GCM over `plainText` under `key`, fresh nonce, no
// associated data.
QString seal(const QByteArray &key, const QByteArray &plainText);

// The plaintext of a sealed text; nothing when it is not base64, too short or
// fails the tag check.
std::optional<QByteArray> open(const QByteArray &key, const QString &sealed);

// Opens each text and parses it as a JSON object; a text that fails, or whose
// plaintext is not a JSON object, is skipped. Order is kept.
std::vector<Json> openJsonEntries(const QStringList &ciphertexts, const QByteArray &key);

} // namespace cv::database_cipher
