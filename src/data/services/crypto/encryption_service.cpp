/*
 * Wires the key, session, envelope and media objects together over one key store and one API
 * client, and adds the operations that need more than one of them. The database-key helpers first
 * await the key from DeviceKeys, then encrypt or decrypt with it.
 */
#include "data/services/crypto/encryption_service.h"

#include "data/services/crypto/api_key_server.h"
#include "data/services/crypto/api_prekey_bundle_source.h"
#include "data/services/crypto/database_key_texts.h"
#include "data/services/crypto/scoped_key_store.h"

namespace cv {

using namespace crypto;

namespace {

// The weak pointer is taken by value so that it lives in the coroutine frame; the locked pointer
// then keeps the device identity alive across the await. If it is already gone, the result is
// default metadata.
QCoro::Task<DeviceMetadata> deviceMetadataOf(std::weak_ptr<DeviceIdentity> identity) {
    auto device = identity.lock();
    if (!device) co_return DeviceMetadata{};
    DeviceMetadata metadata = co_await device->collectMetadata();
    co_return metadata;
}

} // namespace

EncryptionService::EncryptionService(std::shared_ptr<ApiClient> api, std::shared_ptr<ScopedSecureStorage> storage,
                                     std::shared_ptr<DeviceIdentity> deviceIdentity,
                                     std::shared_ptr<KeyBackup> backup) {
    _store = std::make_shared<ScopedKeyStore>(storage);
    auto keyServer = std::make_shared<ApiKeyServer>(api);
    _signal = std::make_shared<SignalProtocolService>(_store, std::make_shared<ApiPreKeyBundleSource>(api));
    // LocalKeys works under the lock owned by _signal, so _signal has to be created first.
    _localKeys = std::make_shared<LocalKeys>(_store, keyServer, _signal->oneTimePreKeyLock());
    std::weak_ptr<DeviceIdentity> identity = deviceIdentity;
    _deviceKeys = std::make_shared<DeviceKeys>(_store, keyServer, std::move(backup), _localKeys,
                                               [identity] { return deviceMetadataOf(identity); });
    _sessions = std::make_shared<SessionLayer>(_signal, _deviceKeys);
    _directory = std::make_shared<ApiDeviceDirectory>(api, deviceIdentity);
    _envelopes = std::make_unique<MessageEnvelopes>(_sessions, _directory);
    _media = std::make_shared<ChatMediaService>(api);
}

QCoro::Task<MediaUpload> EncryptionService::encryptAndUploadFile(QByteArray bytes, QString fileName) {
    const QString fileKey = MessageEnvelopes::generateFileKey();
    QByteArray encrypted = MessageEnvelopes::encryptFileBytes(bytes, fileKey);
    auto media = _media;
    const QString url = co_await media->uploadEncryptedBytes(std::move(encrypted), std::move(fileName));
    // Runs only after the upload succeeded, so a failed one leaves no key behind. It uses a member
    // after the await, so this service must outlive the upload.
    _envelopes->cacheFileKey(url, fileKey);
    co_return MediaUpload{fileKey, url};
}

// The objects are cleared in place, not replaced, because they hold pointers to one another from
// construction.
void EncryptionService::reset() {
    _deviceKeys->reset();
    _sessions->clearPlaintextCache();
    _envelopes->clearFileKeys();
    _directory->reset();
}

QCoro::Task<QString> EncryptionService::encryptWithDatabaseKey(QString text) {
    const QByteArray key = co_await getDatabaseKey();
    QString sealed = encryptTextWithKey(key, text);
    co_return sealed;
}

QCoro::Task<std::optional<QString>> EncryptionService::decryptWithDatabaseKey(QString cipherText) {
    const QByteArray key = co_await getDatabaseKey();
    std::optional<QString> text = decryptTextWithKey(key, cipherText);
    co_return text;
}

QCoro::Task<QList<Json>> EncryptionService::decryptJsonEntriesWithDatabaseKey(QStringList cipherTexts) {
    // Returning early avoids loading, or even creating, the database key when there is nothing to
    // decrypt.
    if (cipherTexts.isEmpty()) co_return QList<Json>();
    const QByteArray key = co_await getDatabaseKey();
    QList<Json> entries = co_await decryptJsonEntries(cipherTexts, key);
    co_return entries;
}

} // namespace cv
