#include "data/services/crypto/device_keys.h"

#include <algorithm>

#include "data/services/core/logger.h"
#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/random_source.h"
#include "util/async.h"
#include "util/encoding.h"

namespace cv::crypto {

struct DeviceKeys::State {
    std::shared_ptr<KeyStore> store;
    std::shared_ptr<IdentityRegistrar> registrar;
    std::shared_ptr<KeyBackup> backup;
    std::shared_ptr<LocalKeys> localKeys;
    std::function<QCoro::Task<DeviceMetadata>()> metadata;
    std::optional<X25519KeyPair> identity;
    std::optional<QByteArray> databaseKey;
    std::shared_ptr<SingleFlight<void>> pending = std::make_shared<SingleFlight<void>>();
    // Bumped by reset, so that a load started for the previous account
    // cannot fill in its keys afterwards.
    quint64 generation = 0;
};

namespace {

using State = DeviceKeys::State;

QByteArray storedKey(const QString &text, const char *what) {
    const auto bytes = fromBase64(text);
    if (!bytes || bytes->size() != 32) throw CryptoError(std::string("Stored ") + what + " is damaged");
    return *bytes;
}

QCoro::Task<void> uploadPublicKey(std::shared_ptr<State> state, QByteArray publicKey) {
    const DeviceMetadata metadata = state->metadata ? co_await state->metadata() : DeviceMetadata{};
    Json body = Json::object();
    body["public_key"] = toBase64(publicKey);
    body["platform"] = "windows";
    if (metadata.deviceModel) body["device_model"] = *metadata.deviceModel;
    if (metadata.osName) body["os_name"] = *metadata.osName;
    if (metadata.osVersion) body["os_version"] = *metadata.osVersion;
    if (metadata.appVersion) body["app_version"] = *metadata.appVersion;
    co_await state->registrar->putIdentityKey(std::move(body));
}

// Hands the bundle to the backup when it changed since the last successful
// one; every failure here is ignored (the next synchronisation retries).
QCoro::Task<void> uploadBundleBackup(std::shared_ptr<State> state) {
    if (!state->identity || !state->databaseKey) co_return;
    const quint64 generation = state->generation;
    const auto store = boundToCurrentScope(state->store);
    try {
        KeyBundle bundle{*state->databaseKey, state->identity->privateKey,
                         co_await state->localKeys->exportKeyMaterial()};
        const QString fingerprint = DeviceKeys::bundleFingerprint(bundle);
        const auto stored = co_await store->read(store_keys::kBackupFingerprint);
        // A reset meanwhile: the material read may be another account's, and
        // so would be the drive the bundle went to.
        if (stored == fingerprint || state->generation != generation) co_return;
        const bool backedUp = co_await state->backup->backupBundle(std::move(bundle));
        if (backedUp) co_await store->write(store_keys::kBackupFingerprint, fingerprint);
    } catch (const std::exception &error) {
        Logger::debug(QStringLiteral("EncryptionService: key backup skipped, retried on the next synchronisation: ") +
                      QString::fromUtf8(error.what()));
    }
}

// Keys written for an account that was left meanwhile stay stored for it; they
// are neither held in memory nor registered in the next account's name.
void ensureNotReset(const State &state, quint64 generation) {
    if (generation != state.generation) throw CryptoError("Key set-up was reset");
}

QCoro::Task<void> generateAndStoreKeyPair(std::shared_ptr<State> state, std::shared_ptr<KeyStore> store,
                                          quint64 generation) {
    const X25519KeyPair pair = X25519::generateKeyPair();
    co_await store->write(store_keys::kIdentityPrivate, toBase64(pair.privateKey));
    co_await store->write(store_keys::kIdentityPublic, toBase64(pair.publicKey));
    const QByteArray databaseKey = randomBytes(32);
    co_await store->write(store_keys::kDatabaseKey, toBase64(databaseKey));
    ensureNotReset(*state, generation);
    state->identity = pair;
    state->databaseKey = databaseKey;
    co_await uploadPublicKey(state, pair.publicKey);
    ensureNotReset(*state, generation);
    co_await uploadBundleBackup(state);
}

// All restored keys are stored before the public key is registered, so that
// a failed registration cannot lead to new keys replacing the good backup.
// The pending marker is written first and removed last, and the identity goes
// in after the database key: a restore cut short (a failed write, the process
// killed) is seen by the next set-up and finished from the backup, never
// answered with a new database key.
QCoro::Task<void> storeRestoredBundle(std::shared_ptr<State> state, std::shared_ptr<KeyStore> store, quint64 generation,
                                      KeyBundle bundle) {
    if (bundle.identityPriv.size() != 32 || bundle.databaseKey.size() != 32)
        throw CryptoError("Key backup holds keys of the wrong length");
    const X25519KeyPair pair = X25519::keyPairFromPrivateKey(bundle.identityPriv);
    co_await store->write(store_keys::kRestorePending, QStringLiteral("1"));
    co_await store->write(store_keys::kDatabaseKey, toBase64(bundle.databaseKey));
    co_await state->localKeys->importKeyMaterial(bundle.signalKeys, store);
    co_await store->write(store_keys::kIdentityPublic, toBase64(pair.publicKey));
    co_await store->write(store_keys::kIdentityPrivate, toBase64(pair.privateKey));
    try {
        co_await store->write(store_keys::kBackupFingerprint, DeviceKeys::bundleFingerprint(bundle));
    } catch (const std::exception &error) {
        // Without it the next synchronisation only backs up the same bundle again.
        Logger::debug(QStringLiteral("EncryptionService: could not store the backup fingerprint: ") +
                      QString::fromUtf8(error.what()));
    }
    try {
        co_await store->remove(store_keys::kRestorePending);
    } catch (const std::exception &) {
        // Left in place, it only makes the next set-up restore the same keys again.
        Logger::error(QStringLiteral("EncryptionService: could not clear the restore marker"));
    }
    ensureNotReset(*state, generation);
    state->identity = pair;
    state->databaseKey = bundle.databaseKey;
    co_await uploadPublicKey(state, pair.publicKey);
}

QCoro::Task<void> loadOrCreateKeyPair(std::shared_ptr<State> state, quint64 generation) {
    // Every read and write of this set-up addresses the account it began for.
    const auto store = boundToCurrentScope(state->store);
    const auto privateText = co_await store->read(store_keys::kIdentityPrivate);
    const auto publicText = co_await store->read(store_keys::kIdentityPublic);
    const auto databaseText = co_await store->read(store_keys::kDatabaseKey);
    const bool restorePending = (co_await store->read(store_keys::kRestorePending)).has_value();
    ensureNotReset(*state, generation);

    if (privateText && publicText && !restorePending) {
        state->identity =
            X25519KeyPair{storedKey(*privateText, "identity key"), storedKey(*publicText, "identity key")};
        if (databaseText) {
            state->databaseKey = storedKey(*databaseText, "database key");
        } else {
            const QByteArray databaseKey = randomBytes(32);
            co_await store->write(store_keys::kDatabaseKey, toBase64(databaseKey));
            ensureNotReset(*state, generation);
            state->databaseKey = databaseKey;
            co_await uploadBundleBackup(state);
        }
        co_return;
    }

    std::optional<KeyBundle> bundle;
    std::optional<KeyBackupUnavailable> unavailable;
    try {
        bundle = co_await state->backup->restoreBundle();
    } catch (const KeyBackupUnavailable &error) {
        unavailable = error;
    }
    if (unavailable) {
        Logger::error(QStringLiteral("EncryptionService: Drive restore failed — aborting key init to avoid "
                                     "overwriting the existing backup"),
                      QString::fromUtf8(unavailable->what()));
        throw KeyBackupUnavailable(*unavailable);
    }
    ensureNotReset(*state, generation);
    if (bundle) {
        co_await storeRestoredBundle(state, store, generation, std::move(*bundle));
    } else if (restorePending) {
        // The keys half restored belong to a backup that is gone now; new keys
        // would leave whatever they encrypted unreadable.
        Logger::error(QStringLiteral("EncryptionService: an interrupted key restore cannot be finished: no backup"));
        throw CryptoError("Interrupted key restore and no backup to finish it from");
    } else {
        co_await generateAndStoreKeyPair(state, store, generation);
    }
}

} // namespace

DeviceKeys::DeviceKeys(std::shared_ptr<KeyStore> store, std::shared_ptr<IdentityRegistrar> registrar,
                       std::shared_ptr<KeyBackup> backup, std::shared_ptr<LocalKeys> localKeys,
                       std::function<QCoro::Task<DeviceMetadata>()> metadata)
    : _state(std::make_shared<State>()) {
    _state->store = std::move(store);
    _state->registrar = std::move(registrar);
    _state->backup = std::move(backup);
    _state->localKeys = std::move(localKeys);
    _state->metadata = std::move(metadata);
}

QString DeviceKeys::bundleFingerprint(const KeyBundle &bundle) {
    KeyMaterial entries = bundle.signalKeys;
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QString text = toBase64(bundle.identityPriv) + QLatin1Char('|') + toBase64(bundle.databaseKey);
    for (const auto &[key, value] : entries)
        text += QLatin1Char('|') + key + QLatin1Char('=') + value;
    return sha256Hex(text.toUtf8());
}

QCoro::Task<void> DeviceKeys::ensureKeyPairExists() {
    auto state = _state;
    if (state->identity && state->databaseKey) co_return;
    const auto pending = state->pending;
    std::function<QCoro::Task<void>()> operation = [state, generation = state->generation] {
        return loadOrCreateKeyPair(state, generation);
    };
    co_await pending->run(std::move(operation));
}

QCoro::Task<QByteArray> DeviceKeys::getDatabaseKey() {
    auto state = _state;
    co_await ensureKeyPairExists();
    if (!state->databaseKey) throw CryptoError("Key set-up was reset");
    QByteArray key = *state->databaseKey;
    co_return key;
}

QCoro::Task<X25519KeyPair> DeviceKeys::identityKeyPair() {
    auto state = _state;
    co_await ensureKeyPairExists();
    if (!state->identity) throw CryptoError("Key set-up was reset");
    X25519KeyPair pair = *state->identity;
    co_return pair;
}

QCoro::Task<QByteArray> DeviceKeys::getPublicKeyBytes() {
    const X25519KeyPair pair = co_await identityKeyPair();
    QByteArray publicKey = pair.publicKey;
    co_return publicKey;
}

QCoro::Task<void> DeviceKeys::ensureLocalKeys() {
    auto state = _state;
    co_await ensureKeyPairExists();
    co_await state->localKeys->ensureLocalKeys();
}

QCoro::Task<void> DeviceKeys::synchronizeWithServer() {
    auto state = _state;
    // A synchronisation belongs to the account it started for. After a reset
    // (account switch, logout) the store and the session are another
    // account's, so it goes no further; that account's boot runs its own.
    const quint64 generation = state->generation;
    auto reset = [state, generation] { return state->generation != generation; };
    std::optional<QString> registrationFailure;
    try {
        const QByteArray publicKey = co_await getPublicKeyBytes();
        if (!reset()) co_await uploadPublicKey(state, publicKey);
        if (!reset()) co_await state->localKeys->reuploadSignedPreKey();
    } catch (const std::exception &error) {
        registrationFailure = QString::fromUtf8(error.what());
    }
    if (reset()) co_return;
    if (registrationFailure)
        Logger::error(QStringLiteral("EncryptionService: server registration failed"), registrationFailure);
    co_await state->localKeys->replenishPreKeysIfNeeded();
    if (reset()) co_return;
    co_await uploadBundleBackup(state);
}

QCoro::Task<void> DeviceKeys::restoreFromPrivateKeyBytes(QByteArray identityPrivateKey) {
    auto state = _state;
    const quint64 generation = state->generation;
    const auto store = boundToCurrentScope(state->store);
    const X25519KeyPair pair = X25519::keyPairFromPrivateKey(identityPrivateKey);
    co_await store->write(store_keys::kIdentityPrivate, toBase64(pair.privateKey));
    co_await store->write(store_keys::kIdentityPublic, toBase64(pair.publicKey));
    ensureNotReset(*state, generation);
    state->identity = pair;
    co_await uploadPublicKey(state, pair.publicKey);
}

void DeviceKeys::reset() {
    _state->identity.reset();
    _state->databaseKey.reset();
    _state->pending = std::make_shared<SingleFlight<void>>();
    ++_state->generation;
    _state->localKeys->reset();
}

} // namespace cv::crypto
