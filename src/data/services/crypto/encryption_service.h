#pragma once
// The one facade that the rest of the application calls for end-to-end
// encryption: device keys and the database key (DeviceKeys, LocalKeys), the
// protocol core (SignalProtocolService), the session layer (SessionLayer),
// and envelopes, incoming messages and media keys (MessageEnvelopes).

#include <memory>

#include "data/services/api/api_client.h"
#include "data/services/crypto/api_device_directory.h"
#include "data/services/crypto/device_keys.h"
#include "data/services/crypto/local_keys.h"
#include "data/services/crypto/message_envelopes.h"
#include "data/services/crypto/session_layer.h"
#include "data/services/crypto/signal_protocol_service.h"
#include "data/services/media/chat_media_service.h"
#include "data/services/storage/device_identity.h"
#include "data/services/storage/scoped_secure_storage.h"

namespace cv {

// An encrypted media file on the server: its download address and the key
// that the message envelopes carry to the reader.
struct MediaUpload {
    QString fileKey; // base64 of the 32-byte key
    QString url;
};

class EncryptionService {
public:
    EncryptionService(std::shared_ptr<ApiClient> api, std::shared_ptr<ScopedSecureStorage> storage,
                      std::shared_ptr<DeviceIdentity> deviceIdentity, std::shared_ptr<crypto::KeyBackup> backup);

    // Device keys and the database key.
    QCoro::Task<void> ensureKeyPairExists() { return _deviceKeys->ensureKeyPairExists(); }
    QCoro::Task<QByteArray> getDatabaseKey() { return _deviceKeys->getDatabaseKey(); }
    QCoro::Task<QByteArray> getPublicKeyBytes() { return _deviceKeys->getPublicKeyBytes(); }
    QCoro::Task<void> ensureLocalKeys() { return _deviceKeys->ensureLocalKeys(); }
    QCoro::Task<void> synchronizeWithServer() { return _deviceKeys->synchronizeWithServer(); }
    QCoro::Task<void> restoreFromPrivateKeyBytes(QByteArray key) {
        return _deviceKeys->restoreFromPrivateKeyBytes(std::move(key));
    }
    // Forgets keys, caches and the own user uuid; sessions stay stored.
    void reset();

    QCoro::Task<QString> encryptWithDatabaseKey(QString text);
    QCoro::Task<std::optional<QString>> decryptWithDatabaseKey(QString cipherText);
    QCoro::Task<QList<Json>> decryptJsonEntriesWithDatabaseKey(QStringList cipherTexts);

    // Sessions.
    QCoro::Task<EncryptResult> encryptMessage(QString plainText, QString userUuid, QString deviceId) {
        return _sessions->encryptMessage(std::move(plainText), std::move(userUuid), std::move(deviceId));
    }
    QCoro::Task<QString> decryptMessage(QString cipherText, QString headerText, QString userUuid, QString deviceId) {
        return _sessions->decryptMessage(std::move(cipherText), std::move(headerText), std::move(userUuid),
                                         std::move(deviceId));
    }
    QCoro::Task<bool> hasSession(QString userUuid, QString deviceId) {
        return _sessions->hasSession(std::move(userUuid), std::move(deviceId));
    }
    QCoro::Task<void> resetSession(QString userUuid, QString deviceId) {
        return _sessions->resetSession(std::move(userUuid), std::move(deviceId));
    }
    QCoro::Task<void> resetSessionsForPartner(QString userUuid) {
        return _sessions->resetSessionsForPartner(std::move(userUuid));
    }
    void setSessionResetHook(std::function<void(const QString &, const QString &)> hook) {
        _sessions->sessionResetHook = std::move(hook);
    }

    // Envelopes, incoming messages, media keys.
    crypto::MessageEnvelopes &envelopes() { return *_envelopes; }
    // Encrypts a file under a fresh key, uploads it and remembers the key for
    // its address; raises when the upload fails.
    QCoro::Task<MediaUpload> encryptAndUploadFile(QByteArray bytes, QString fileName);
    QCoro::Task<QStringList> fetchDeviceIds(QString userUuid) {
        return _directory->fetchDeviceIds(std::move(userUuid));
    }

    crypto::SignalProtocolService &signal() { return *_signal; }

private:
    std::shared_ptr<crypto::KeyStore> _store;
    std::shared_ptr<crypto::SignalProtocolService> _signal;
    std::shared_ptr<crypto::LocalKeys> _localKeys;
    std::shared_ptr<crypto::DeviceKeys> _deviceKeys;
    std::shared_ptr<crypto::SessionLayer> _sessions;
    std::shared_ptr<crypto::ApiDeviceDirectory> _directory;
    std::unique_ptr<crypto::MessageEnvelopes> _envelopes;
    std::shared_ptr<ChatMediaService> _media;
};

} // namespace cv
