#pragma once
// The pieces of the message store that need no service: file names, the
// encrypted file content and the private, atomic file writes. Everything here
// is a function of its arguments so it can run on a background worker.

#include <QByteArray>
#include <QString>
#include <vector>

#include "util/json.h"

namespace cv::message_store_files {

// A file shorter than nonce plus tag cannot hold a history.
constexpr qsizetype kMinFileLength = 28;

// base64url of the key's UTF-8 bytes without padding, then ".bin".
QString fileNameFor(const QString &conversationKey);

// The JSON array of `messages` as UTF-8, sealed under `key`: nonce |
// ciphertext | tag.
QByteArray encodeAndEncryptMessages(const QByteArray &key, const std::vector<Json> &messages);

// The decrypted JSON text of a file; raises when the tag check fails.
QByteArray decryptMessageText(const QByteArray &combined, const QByteArray &key);

// The inverse: raises when the tag check fails, the plaintext is not UTF-8
// JSON, or it is not an array whose every element is an object.
std::vector<Json> decryptAndDecodeMessages(const QByteArray &combined, const QByteArray &key);

// Creates the folder with its parents, readable by the user alone when it is
// new; raises when it cannot be created.
void ensurePrivateFolder(const QString &folder);

// Replaces `path` with `bytes` as a whole: a private temporary file beside it,
// written, flushed to the disk and renamed over the old file, so a crash
// leaves either the old or the new content. Raises on failure (the old file
// then stays).
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// The whole file; raises when it cannot be read.
QByteArray readFile(const QString &path);

} // namespace cv::message_store_files
