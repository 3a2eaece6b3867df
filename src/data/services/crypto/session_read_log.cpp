/*
 * Turns a session's read log into JSON text and back, and answers from it whether a ciphertext was
 * read or a handshake settled. Both lists grow at the end and are cut at the front, and the text
 * keeps their order, so age survives a reload. Nothing is stored here: the session layer changes a
 * log, then saves it through SignalProtocolService.
 */
#include "data/services/crypto/session_read_log.h"

#include "util/encoding.h"
#include "util/json.h"

namespace cv::crypto {

namespace {
// A digest is 44 characters whatever the message's length, so the log need not hold ciphertexts.
QString digestOf(const QString &cipherText) { return toBase64(sha256(cipherText.toUtf8())); }
} // namespace

QString SessionReadLog::storeKey(const QString &stateKey) { return QStringLiteral("session_read_") + stateKey; }

SessionReadLog SessionReadLog::fromText(const std::optional<QString> &text) {
    SessionReadLog log;
    if (!text) return log;
    const std::optional<Json> json = tryParseJson(text->toUtf8());
    if (!json || !json->is_object()) return log;
    // Entries are checked one by one: a malformed pair is skipped and the rest of the log still
    // loads.
    if (const auto read = json::array(*json, "read"))
        for (const Json &entry : *read)
            if (entry.is_array() && entry.size() == 2 && entry[0].is_string() && entry[1].is_string())
                log._plaintexts.append({QString::fromStdString(entry[0].get<std::string>()),
                                        QString::fromStdString(entry[1].get<std::string>())});
    if (const auto settled = json::array(*json, "handshakes"))
        for (const Json &entry : *settled)
            if (entry.is_string()) log._handshakes.append(QString::fromStdString(entry.get<std::string>()));
    if (const auto kept = json->find("kept"); kept != json->end() && kept->is_string())
        log._kept = QString::fromStdString(kept->get<std::string>());
    return log;
}

QString SessionReadLog::toText() const {
    Json read = Json::array();
    for (const auto &[digest, plainText] : _plaintexts)
        read.push_back(Json::array({digest.toStdString(), plainText.toStdString()}));
    Json handshakes = Json::array();
    for (const QString &key : _handshakes)
        handshakes.push_back(key.toStdString());
    Json out{{"read", read}, {"handshakes", handshakes}};
    if (_kept) out["kept"] = _kept->toStdString();
    return QString::fromUtf8(dumpJson(out));
}

std::optional<QString> SessionReadLog::plaintextOf(const QString &cipherText) const {
    const QString digest = digestOf(cipherText);
    for (const auto &[known, plainText] : _plaintexts)
        if (known == digest) return plainText;
    return std::nullopt;
}

void SessionReadLog::rememberPlaintext(const QString &cipherText, const QString &plainText) {
    const QString digest = digestOf(cipherText);
    for (const auto &[known, _] : _plaintexts)
        if (known == digest) return;
    _plaintexts.append({digest, plainText});
    // A loop, because fromText applies no limit: a stored log of 40 entries grows to 41 here and
    // then loses its 9 oldest.
    while (_plaintexts.size() > kPlaintextLimit)
        _plaintexts.removeFirst();
}

bool SessionReadLog::isSettled(const QByteArray &ephemeralKey) const {
    return _handshakes.contains(toBase64(ephemeralKey));
}

void SessionReadLog::settle(const QByteArray &ephemeralKey) {
    const QString key = toBase64(ephemeralKey);
    // Every message read under a handshake settles it again; the early return keeps such repeats
    // from pushing out other handshakes.
    if (_handshakes.contains(key)) return;
    _handshakes.append(key);
    while (_handshakes.size() > kHandshakeLimit)
        _handshakes.removeFirst();
}

} // namespace cv::crypto
