#pragma once
// The protocol core: X3DH session start on both sides, the double ratchet
// and one stored session per peer device ("ratchet_<uuid>_<device id>").
//
// Callers serialise work on one session (the session layer's lock); this
// class serialises only the one-time prekey map, which any initial message
// may rewrite. A failed decryption leaves the caller's state untouched; the
// one exception to "nothing stored changes" is a one-time prekey named by an
// initial message, which is consumed before decryption is tried.

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/crypto/key_store.h"
#include "data/services/crypto/prekey_bundle_source.h"
#include "data/services/crypto/session_read_log.h"
#include "data/services/crypto/x25519.h"
#include "domain/models/ratchet_state.h"
#include "util/async.h"

namespace cv::crypto {

class SignalProtocolService {
public:
    SignalProtocolService(std::shared_ptr<KeyStore> store, std::shared_ptr<PreKeyBundleSource> bundles);

    static QString stateKey(const QString &userUuid, const QString &deviceId);

    // Fetches the peer device's bundle and starts an initiator state.
    QCoro::Task<RatchetState> initiateSession(QString peerUserUuid, QString peerDeviceId,
                                              QByteArray ownIdentityPrivateKey, QByteArray ownIdentityPublicKey);
    // A responder state on the own signed prekey, root key all zero.
    QCoro::Task<RatchetState> createReceiverState();

    // Advances `state` in place.
    static EncryptResult ratchetEncrypt(RatchetState &state, const QString &plainText);
    // Advances `state` in place only on success; `state` must stay alive
    // until the task completes.
    QCoro::Task<QString> ratchetDecrypt(RatchetState &state, QString cipherText, QString headerText);

    QCoro::Task<std::optional<RatchetState>> loadState(QString stateKey);
    QCoro::Task<void> saveState(QString stateKey, RatchetState state);
    QCoro::Task<void> deleteState(QString stateKey);
    // What the session has read (SessionReadLog); written before its state.
    QCoro::Task<SessionReadLog> loadReadLog(QString stateKey);
    // The account the store reads and writes now ("" for a store of one account).
    QString scopeToken() const { return _store->scopeToken(); }
    QCoro::Task<void> saveReadLog(QString stateKey, SessionReadLog log);
    QCoro::Task<void> deleteReadLog(QString stateKey);
    QCoro::Task<void> deleteSessionsForPartner(QString userUuid);
    // The state keys of every stored session of the current scope.
    QCoro::Task<QStringList> storedStateKeys();

    // Held while the one-time prekey map is rewritten; replenishment
    // (LocalKeys) takes the same lock.
    std::shared_ptr<SerialChain> oneTimePreKeyLock() const { return _oneTimePreKeyLock; }

private:
    QCoro::Task<QByteArray> _computeX3dhReceiverSk(RatchetHeader header);
    QCoro::Task<X25519KeyPair> _loadSignedPreKey();
    QCoro::Task<X25519KeyPair> _loadIdentityKey();
    // Removes the one-time prekey `id` from the stored map and answers its
    // private key, when present.
    QCoro::Task<std::optional<QByteArray>> _takeOneTimePreKey(qint64 id);

    std::shared_ptr<KeyStore> _store;
    std::shared_ptr<PreKeyBundleSource> _bundles;
    // Read-modify-write of "signal_otpk_map", one at a time.
    std::shared_ptr<SerialChain> _oneTimePreKeyLock = std::make_shared<SerialChain>();
};

} // namespace cv::crypto
