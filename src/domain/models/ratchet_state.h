#pragma once
// Stored and wire formats of the end-to-end encryption: the session state
// kept per peer device, the header sent with every ratchet message, the
// server's prekey bundle and the result of one encryption (the per-device
// envelope is in message_envelope.h). These types only
// convert to and from their encodings; the protocol lives in the crypto
// services.
//
// Byte strings are standard base64 with padding. Every decoded key must be
// 32 bytes and every signature 64 bytes, otherwise the parse fails.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <optional>
#include <stdexcept>

#include "util/json.h"

namespace cv {

// A header, bundle or state that does not parse.
class RatchetFormatError : public std::runtime_error {
public:
    explicit RatchetFormatError(const std::string &what) : std::runtime_error(what) {}
};

// Skipped message keys by id "<base64 ratchet public key>:<n>", in insertion
// order (the order in which they are written back, oldest first). Lookups,
// removals and dropping the oldest do not walk the whole set: a peer decides
// how many keys there are.
class SkippedMessageKeys {
public:
    using Entry = QPair<QString, QByteArray>;

    bool contains(const QString &id) const { return _byId.contains(id); }
    // Removes and answers the key stored under `id`.
    std::optional<QByteArray> take(const QString &id);
    // Adds a key; an id already present keeps its place and gets the new key.
    void insert(const QString &id, const QByteArray &key);
    // Drops the oldest keys until at most `count` are left.
    void keepNewest(qsizetype count);
    qsizetype size() const { return _byId.size(); }
    bool isEmpty() const { return _byId.isEmpty(); }
    // Every entry, oldest first.
    QList<Entry> entries() const;

    // Same entries in the same order.
    bool operator==(const SkippedMessageKeys &other) const { return entries() == other.entries(); }

private:
    struct Slot {
        QByteArray key;
        quint64 age = 0; // insertion counter: smaller is older
    };
    QHash<QString, Slot> _byId;
    QMap<quint64, QString> _byAge;
    quint64 _nextAge = 0;
};

// The id of a skipped key: base64 of the ratchet public key, ":", the number.
QString skippedKeyId(const QByteArray &ratchetPublicKey, qint64 messageNumber);

struct RatchetState {
    RatchetState() = default;
    RatchetState(QByteArray ourPrivate, QByteArray ourPublic, QByteArray root)
        : rootKey(std::move(root)), ourRatchetPrivateKey(std::move(ourPrivate)),
          ourRatchetPublicKey(std::move(ourPublic)) {}

    QByteArray rootKey;
    std::optional<QByteArray> sendChainKey;
    std::optional<QByteArray> recvChainKey;
    QByteArray ourRatchetPrivateKey;
    QByteArray ourRatchetPublicKey;
    std::optional<QByteArray> theirRatchetPublicKey;
    qint64 sendMessageNumber = 0;
    qint64 recvMessageNumber = 0;
    qint64 prevSendChainLength = 0;
    SkippedMessageKeys skippedMessageKeys;
    // Set only on the initiator until it has read a message from the peer.
    std::optional<QByteArray> initEphemeralPublicKey;
    std::optional<QByteArray> initSenderIdentityKey;
    std::optional<qint64> initOnetimePreKeyId;

    Json toJson() const;
    QString toJsonString() const;
    // Throws RatchetFormatError (or JsonTypeError for a wrong JSON type).
    static RatchetState fromJson(const Json &json);
    static RatchetState fromJsonString(const QString &text);

    bool operator==(const RatchetState &other) const = default;
};

struct RatchetHeader {
    QByteArray dh;
    qint64 n = 0;
    qint64 pn = 0;
    std::optional<QByteArray> ek;
    std::optional<QByteArray> ikA;
    std::optional<qint64> opkId;

    // Marks an X3DH initial message.
    bool isInitial() const { return ek.has_value(); }

    // base64 of the UTF-8 JSON; this exact text is the message's associated data.
    QString toBase64() const;
    static RatchetHeader fromBase64(const QString &text);

    bool operator==(const RatchetHeader &other) const = default;
};

// The server's keys of one peer device, kept as the base64 texts it sent
// (their decoded lengths are checked when the bundle is read).
struct PreKeyBundle {
    QString identityKey;
    std::optional<QString> signingPublicKey;
    QString signedPrekeyPublic;
    std::optional<QString> signedPrekeySignature;
    std::optional<QString> onetimePrekey;
    std::optional<qint64> onetimePrekeyId;

    static PreKeyBundle fromJson(const Json &json);
    Json toJson() const;
};

struct EncryptResult {
    QString ciphertext; // base64 of nonce | ciphertext | tag
    QString header;     // header text
};

} // namespace cv
