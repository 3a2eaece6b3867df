#include "util/encoding.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace cv {

QString toBase64(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

std::optional<QByteArray> fromBase64(const QString &text) {
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return *result;
}

QByteArray fromBase64OrThrow(const QString &text, const char *what) {
    auto bytes = fromBase64(text);
    if (!bytes) throw std::invalid_argument(what);
    return *bytes;
}

QString toBase64Url(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> fromBase64Url(const QString &text) {
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64UrlEncoding |
                                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return *result;
}

QString toHex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }

QByteArray sha256(const QByteArray &data) {
    QByteArray digest(32, '\0');
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), reinterpret_cast<unsigned char *>(digest.data()),
                   &length, EVP_sha256(), nullptr) != 1 ||
        length != 32) {
        throw std::runtime_error("SHA-256 failed");
    }
    return digest;
}

QString sha256Hex(const QByteArray &data) { return toHex(sha256(data)); }

} // namespace cv
