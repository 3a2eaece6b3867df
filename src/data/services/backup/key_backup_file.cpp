/*
 * Converts a key bundle to the backup's JSON bytes and back. Reading takes two steps: decodeUtf8
 * turns the downloaded bytes into text, then decode parses that text and rebuilds the bundle. A
 * backup without one of its two main keys yields nullopt, whereas malformed data raises
 * InvalidKeyBackup.
 */
#include "data/services/backup/key_backup_file.h"

#include <QStringDecoder>

#include "util/encoding.h"
#include "util/json.h"

namespace cv::key_backup_file {

namespace {

QByteArray decodedKey(const QString &text) {
    const auto bytes = fromBase64(text);
    if (!bytes) throw InvalidKeyBackup("Key backup holds a key that is not base64");
    return *bytes;
}

} // namespace

QByteArray encode(const crypto::KeyBundle &bundle, const DateTime &backedUpAt) {
    Json signalKeys = Json::object();
    // Names become object keys, so of two entries with the same name the later one wins.
    for (const auto &[name, value] : bundle.signalKeys)
        signalKeys[name.toStdString()] = value;
    Json file = Json::object();
    file["identity_priv"] = toBase64(bundle.identityPriv);
    file["database_key"] = toBase64(bundle.databaseKey);
    file["signal_keys"] = std::move(signalKeys);
    file["backed_up_at"] = backedUpAt.toLocal().toIso8601();
    return dumpJson(file);
}

std::optional<crypto::KeyBundle> decode(const QString &text) {
    // Parse errors would quote the text they stopped at: only say what failed.
    const auto parsed = tryParseJson(text.toUtf8());
    if (!parsed) throw InvalidKeyBackup("Key backup is not valid JSON");
    if (!parsed->is_object()) throw InvalidKeyBackup("Key backup is not a JSON object");

    std::optional<QString> identityPriv;
    std::optional<QString> databaseKey;
    try {
        identityPriv = json::optionalString(*parsed, "identity_priv");
        databaseKey = json::optionalString(*parsed, "database_key");
    } catch (const JsonTypeError &error) {
        throw InvalidKeyBackup(std::string("Key backup is damaged: ") + error.what());
    }
    // Both keys are needed: a file with just one counts as holding no bundle, and its base64 is
    // not even looked at.
    if (!identityPriv || !databaseKey) return std::nullopt;

    crypto::KeyMaterial signalKeys;
    const auto entries = parsed->find("signal_keys");
    if (entries != parsed->end() && entries->is_object())
        for (const auto &[name, value] : entries->items())
            signalKeys.append({QString::fromStdString(name), json::scalarText(value)});

    // Values are matched by position, database key first. Both are byte arrays, so swapping them
    // would still compile.
    return crypto::KeyBundle{decodedKey(*databaseKey), decodedKey(*identityPriv), std::move(signalKeys)};
}

QString decodeUtf8(const QByteArray &bytes) {
    // Stateless: bytes cut off inside a character count as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and the conversion to QString does the work. With auto here,
    // hasError() would be asked before any byte was read.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw InvalidKeyBackup("Key backup is not valid UTF-8");
    return text;
}

} // namespace cv::key_backup_file
