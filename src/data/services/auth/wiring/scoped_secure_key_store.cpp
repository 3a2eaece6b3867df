/*
 * Forwards each key operation to the shared ScopedSecureStorage.
 */
#include "data/services/auth/wiring/scoped_secure_key_store.h"

namespace cv {

QCoro::Task<std::optional<QString>> ScopedSecureKeyStore::read(QString key) {
    // The local copy keeps the storage alive across the suspension even if this store is destroyed
    // meanwhile; the other operations do the same.
    auto storage = _storage;
    co_return co_await storage->read(key);
}

QCoro::Task<void> ScopedSecureKeyStore::write(QString key, QString value) {
    auto storage = _storage;
    co_await storage->write(key, std::move(value));
}

QCoro::Task<void> ScopedSecureKeyStore::deleteKey(QString key) {
    auto storage = _storage;
    co_await storage->deleteKey(key);
}

QCoro::Task<void> ScopedSecureKeyStore::deleteOwnScope() {
    auto storage = _storage;
    co_await storage->deleteOwnScope();
}

} // namespace cv
