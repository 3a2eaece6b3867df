/*
 * Forwards each key operation to the account-scoped storage with the store's fixed scope, or with
 * none when it follows the storage's current scope. The coroutines copy the storage pointer first,
 * so the storage outlives a suspended call even if this store is destroyed.
 */
#include "data/services/crypto/scoped_key_store.h"

namespace cv::crypto {

QCoro::Task<std::optional<QString>> ScopedKeyStore::read(QString key) {
    auto storage = _storage;
    std::optional<QString> value = co_await storage->read(key, _fixedScope);
    co_return value;
}

QCoro::Task<void> ScopedKeyStore::write(QString key, QString value) {
    auto storage = _storage;
    co_await storage->write(key, std::move(value), _fixedScope);
}

QCoro::Task<void> ScopedKeyStore::remove(QString key) {
    auto storage = _storage;
    co_await storage->deleteKey(key, _fixedScope);
}

QCoro::Task<QStringList> ScopedKeyStore::keys() {
    auto storage = _storage;
    QStringList keys = co_await storage->keysInScope(_fixedScope);
    co_return keys;
}

QCoro::Task<void> ScopedKeyStore::deleteOwnScope() {
    auto storage = _storage;
    co_await storage->deleteOwnScope(_fixedScope);
}

std::shared_ptr<KeyStore> ScopedKeyStore::fixedToCurrentScope() const {
    // The token is read now, so a later account switch leaves the returned store on this scope.
    return std::make_shared<ScopedKeyStore>(_storage, StorageScope(scopeToken()));
}

} // namespace cv::crypto
