#pragma once
// The identity key pair and the database key of this device for the active
// account: loaded from the secure store, restored from the key backup on a
// new installation, or created, registered and backed up. One load runs at a
// time (every caller shares it), so two identities or two database keys are
// never generated.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/crypto/key_backup.h"
#include "data/services/crypto/key_server.h"
#include "data/services/crypto/key_store.h"
#include "data/services/crypto/local_keys.h"
#include "data/services/crypto/session_layer.h"
#include "data/services/crypto/x25519.h"
#include "data/services/storage/device_metadata.h"

namespace cv::crypto {

namespace store_keys {
inline const QString kDatabaseKey = QStringLiteral("database_key");
inline const QString kBackupFingerprint = QStringLiteral("e2e_backup_fingerprint");
// Present while a restore from the key backup is being written.
inline const QString kRestorePending = QStringLiteral("e2e_restore_pending");
} // namespace store_keys

// PUT "/keys" with the identity public key and the device description.
class IdentityRegistrar {
public:
    virtual ~IdentityRegistrar() = default;
    virtual QCoro::Task<void> putIdentityKey(Json body) = 0;
};

class DeviceKeys : public IdentityKeySource {
public:
    DeviceKeys(std::shared_ptr<KeyStore> store, std::shared_ptr<IdentityRegistrar> registrar,
               std::shared_ptr<KeyBackup> backup, std::shared_ptr<LocalKeys> localKeys,
               std::function<QCoro::Task<DeviceMetadata>()> metadata);

    // Completes when the identity key pair and the database key are in memory.
    QCoro::Task<void> ensureKeyPairExists();
    QCoro::Task<QByteArray> getDatabaseKey();
    QCoro::Task<QByteArray> getPublicKeyBytes();
    QCoro::Task<X25519KeyPair> identityKeyPair() override;
    // ensureKeyPairExists, then the signing key and the signed prekey.
    QCoro::Task<void> ensureLocalKeys();
    // Registration, one-time prekey replenishment, backup.
    QCoro::Task<void> synchronizeWithServer();
    QCoro::Task<void> restoreFromPrivateKeyBytes(QByteArray identityPrivateKey);
    // Forgets everything held in memory; the store is untouched.
    void reset();

    // SHA-256 hex over the identity key, the database key and the key
    // material in ascending entry order.
    static QString bundleFingerprint(const KeyBundle &bundle);

    struct State;

private:
    std::shared_ptr<State> _state;
};

} // namespace cv::crypto
