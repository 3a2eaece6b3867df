/*
 * Keeps secure keys in the account-scoped storage under one fixed scope, or under the storage's
 * current one when none was given. Every coroutine holds its own pointer to the storage, which
 * stays alive until a pending call finishes.
 */
#include "data/services/crypto/scoped_secure_key_store.h"

namespace cv {

QCoro::Task<std::optional<QString>> ScopedSecureKeyStore::read(QString key) {
    auto storage = _storage;
    co_return co_await storage->read(key, _fixedScope);
}

QCoro::Task<void> ScopedSecureKeyStore::write(QString key, QString value) {
    auto storage = _storage;
    co_await storage->write(key, std::move(value), _fixedScope);
}

QCoro::Task<void> ScopedSecureKeyStore::deleteKey(QString key) {
    auto storage = _storage;
    co_await storage->deleteKey(key, _fixedScope);
}

QCoro::Task<void> ScopedSecureKeyStore::deleteOwnScope() {
    auto storage = _storage;
    co_await storage->deleteOwnScope(_fixedScope);
}

QString ScopedSecureKeyStore::scopeToken() const {
    return _fixedScope ? _fixedScope->token() : _storage->scope()->token();
}

std::shared_ptr<SecureKeyStore> ScopedSecureKeyStore::boundToActiveScope() {
    // Resolves the scope once; a store that is already fixed yields another on the same scope.
    return std::make_shared<ScopedSecureKeyStore>(_storage, StorageScope(scopeToken()));
}

} // namespace cv
