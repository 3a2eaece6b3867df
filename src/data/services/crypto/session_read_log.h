#pragma once
// What one session has read, stored beside its ratchet state and written
// before it: the plaintext of every ciphertext lately read (by its digest),
// the X3DH handshakes already settled on this session (adopted or declined)
// and one more receiving state kept beside the session (that of a declined
// handshake, or the session an adopted handshake replaced). A message
// delivered again (live and from history, or after a restart that lost the
// in-memory cache) is answered from here and never reaches the ratchet
// twice; an old initial message delivered again can no longer replace the
// session; and when two devices ended up on different sessions of a
// simultaneous initiation, each still reads what the other sends on the one
// it kept.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace cv::crypto {

class SessionReadLog {
public:
    // Per session, the oldest dropped first. The ratchet keeps no key of a
    // message it read, so an older message sent again is simply unreadable.
    // The log only has to bridge the history's debounced save (a crash before
    // it), and it is rewritten with every message read, so it stays short.
    static constexpr qsizetype kPlaintextLimit = 32;
    static constexpr qsizetype kHandshakeLimit = 20;

    // The secure-store entry of the session `stateKey`; deliberately outside
    // the "ratchet_" prefix, which names the sessions themselves.
    static QString storeKey(const QString &stateKey);
    // A missing or damaged entry reads as empty: it only saves work.
    static SessionReadLog fromText(const std::optional<QString> &text);
    QString toText() const;

    std::optional<QString> plaintextOf(const QString &cipherText) const;
    void rememberPlaintext(const QString &cipherText, const QString &plainText);
    // Handshakes by the initiator's ephemeral key.
    bool isSettled(const QByteArray &ephemeralKey) const;
    void settle(const QByteArray &ephemeralKey);
    // The state kept beside the session, as its JSON text.
    const std::optional<QString> &keptState() const { return _kept; }
    void keep(const QString &stateText) { _kept = stateText; }

private:
    QList<QPair<QString, QString>> _plaintexts; // digest, plaintext; oldest first
    QStringList _handshakes;                    // base64 ephemeral keys; oldest first
    std::optional<QString> _kept;
};

} // namespace cv::crypto
