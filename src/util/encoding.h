#pragma once
// Byte-string encodings used across the system: standard base64 with padding
// in JSON and storage, base64url without padding in file names, hex digests.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace cv {

QString toBase64(const QByteArray &bytes);
// Strict standard base64 (padding optional); nullopt on any other character.
std::optional<QByteArray> fromBase64(const QString &text);
// The same for base64 text held as bytes (JSON values, stored entries).
std::optional<QByteArray> fromBase64Bytes(QByteArrayView text);
// Like fromBase64, but raises std::invalid_argument with `what` on bad input.
QByteArray fromBase64OrThrow(const QString &text, const char *what = "Invalid base64");

QString toBase64Url(const QByteArray &bytes);
std::optional<QByteArray> fromBase64Url(const QString &text);

QString toHex(const QByteArray &bytes);

// SHA-256 through OpenSSL.
QByteArray sha256(const QByteArray &data);
QString sha256Hex(const QByteArray &data);

} // namespace cv
