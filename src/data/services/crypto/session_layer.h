#pragma once
// The session layer of the encryption service: every ratchet operation of
// the system passes here. Work on one peer device's session runs one at a
// time in call order (one lock per state key); a session is started by X3DH
// when a device without one is written to; plaintexts of received
// ciphertexts are cached in memory and kept with the session (its
// SessionReadLog, stored before the state it advanced) so that the many
// listeners of one message, and its later deliveries from history or after a
// restart, decrypt it once; simultaneous initiation is settled by comparing
// identity keys, and a handshake once settled is never taken up again; and a
// missing session is reported to session repair through a hook.

#include <QHash>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "data/services/crypto/signal_protocol_service.h"
#include "data/services/crypto/x25519.h"
#include "domain/models/ratchet_state.h"
#include "util/async.h"

namespace cv::crypto {

// The own identity key pair, loaded or created on first use.
class IdentityKeySource {
public:
    virtual ~IdentityKeySource() = default;
    virtual QCoro::Task<X25519KeyPair> identityKeyPair() = 0;
};

class SessionLayer {
public:
    static constexpr int kPlaintextCacheLimit = 500;

    SessionLayer(std::shared_ptr<SignalProtocolService> signal, std::shared_ptr<IdentityKeySource> identity);

    QCoro::Task<EncryptResult> encryptMessage(QString plainText, QString peerUserUuid, QString peerDeviceId);
    QCoro::Task<QString> decryptMessage(QString cipherText, QString headerText, QString senderUserUuid,
                                        QString senderDeviceId);
    QCoro::Task<bool> hasSession(QString userUuid, QString deviceId);
    // Deletions wait for the pending work of the session they delete.
    QCoro::Task<void> resetSession(QString userUuid, QString deviceId);
    QCoro::Task<void> resetSessionsForPartner(QString userUuid);
    // Deletes only the stored session (after its pending work), for a device
    // that could not be encrypted for: what was already read from that device
    // stays in the plaintext cache, so its messages keep showing their text
    // instead of falling back to the path of a missing session.
    QCoro::Task<void> deleteState(QString userUuid, QString deviceId);

    // Called (not awaited) with the sender when a non-initial message arrives
    // for a device without a session; set by session repair.
    std::function<void(const QString &userUuid, const QString &deviceId)> sessionResetHook;

    // Forgets the cached plaintexts (account switch, logout).
    void clearPlaintextCache();

    // Unsigned byte-wise comparison: the difference at the first differing
    // position, else the difference of the lengths.
    static int compareBytes(const QByteArray &a, const QByteArray &b);

    // The layer's state, shared with every running task (internal).
    struct Shared;

private:
    std::shared_ptr<Shared> _shared;
};

} // namespace cv::crypto
