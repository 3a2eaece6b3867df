/*
 * Turns byte strings into base64, base64url and hex text and back, and computes SHA-256 digests.
 * Standard base64 first goes through a table-driven decoder that answers nothing for shapes it
 * does not handle; Qt's strict decoder then has the last word, so a refusal by the first is not
 * yet an error. Base64url goes to Qt directly.
 */
#include "util/encoding.h"

#include <array>

#include <openssl/evp.h>
#include <stdexcept>

namespace cv {

QString toBase64(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

namespace {

// Values of the standard alphabet; -1 for every other character.
constexpr std::array<qint8, 128> kBase64Values = [] {
    std::array<qint8, 128> values{};
    // The -1 matters beyond marking: its sign bit survives the OR with which the decoder checks a
    // whole group at once.
    values.fill(-1);
    for (int i = 0; i < 26; ++i) {
        values['A' + i] = qint8(i);
        values['a' + i] = qint8(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        values['0' + i] = qint8(52 + i);
    values['+'] = 62;
    values['/'] = 63;
    return values;
}();

// The bound is checked before indexing, so a UTF-16 unit of 128 or more gives -1 instead of
// reading past the table.
int base64Value(char16_t c) { return c < kBase64Values.size() ? kBase64Values[c] : -1; }
int base64Value(char c) { return base64Value(char16_t(static_cast<unsigned char>(c))); }

// Padded standard base64, the form every key, header and ciphertext of the
// system is written in, decoded in one pass: Qt's decoder goes bit by bit
// (and needs a Latin-1 copy of a QString first), which made it the largest
// single cost of reading a ratchet message. Nothing for any other shape;
// Qt's decoder then decides, so exactly the same texts are accepted.
template <typename Char> std::optional<QByteArray> decodePaddedBase64(const Char *in, qsizetype size) {
    if (size == 0 || size % 4 != 0) return std::nullopt;
    // Size is at least 4 here, so both reads stay inside the text.
    const int padding = in[size - 1] != '=' ? 0 : in[size - 2] != '=' ? 1 : 2;
    // "TQ==" gives 4 / 4 * 3 - 2 = 1 byte. The buffer starts uninitialized, so the loop and the
    // padded tail together must write exactly this many bytes.
    QByteArray out(size / 4 * 3 - padding, Qt::Uninitialized);
    char *at = out.data();
    // A padded last group is left out of the loop, where its '=' would count as a bad character.
    const qsizetype whole = padding ? size - 4 : size;
    for (qsizetype i = 0; i < whole; i += 4) {
        const int a = base64Value(in[i]), b = base64Value(in[i + 1]), c = base64Value(in[i + 2]),
                  d = base64Value(in[i + 3]);
        // One -1 among the four makes the OR negative, so a '=' in the middle of the text is
        // refused too.
        if ((a | b | c | d) < 0) return std::nullopt;
        // "TWFu" has the values 19, 22, 5 and 46, which join to 0x4D616E, the bytes of "Man".
        const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        *at++ = char(group >> 16);
        *at++ = char(group >> 8);
        *at++ = char(group);
    }
    if (padding) {
        const int a = base64Value(in[whole]), b = base64Value(in[whole + 1]);
        // With two '=' the third value is a plain 0: "TQ==" joins 19 and 16 to 0x4D0000, and only
        // its top byte, "M", is written.
        const int c = padding == 1 ? base64Value(in[whole + 2]) : 0;
        if ((a | b | c) < 0) return std::nullopt;
        const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6;
        *at++ = char(group >> 16);
        if (padding == 1) *at++ = char(group >> 8);
    }
    return out;
}

} // namespace

std::optional<QByteArray> fromBase64(const QString &text) {
    if (auto bytes = decodePaddedBase64(reinterpret_cast<const char16_t *>(text.utf16()), text.size())) return bytes;
    // Reached by unpadded, empty and malformed text. The abort flag is what makes Qt fail on a bad
    // character instead of skipping it.
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return *result;
}

std::optional<QByteArray> fromBase64Bytes(QByteArrayView text) {
    if (auto bytes = decodePaddedBase64(text.data(), text.size())) return bytes;
    auto result = QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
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
    // No fast path here: its table knows '+' and '/', while this alphabet has '-' and '_' in their
    // place.
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64UrlEncoding |
                                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return *result;
}

QString toHex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }

QByteArray sha256(const QByteArray &data) {
    // OpenSSL writes straight into this buffer, so it must have the full 32 bytes beforehand.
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
