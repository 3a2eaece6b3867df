/*
 * Hands the read, write and delete operations of a SecureKeyStore to a ScopedSecureStorage.
 */
#pragma once
// The auth service's secure keys on the shared account scope.

#include <memory>

#include "data/services/auth/secure_key_store.h"
#include "data/services/storage/scoped_secure_storage.h"

namespace cv {

class ScopedSecureKeyStore final : public SecureKeyStore {
public:
    // Ownership is shared: the storage lives at least as long as this store, and other holders
    // work on the same instance.
    explicit ScopedSecureKeyStore(std::shared_ptr<ScopedSecureStorage> storage) : _storage(std::move(storage)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> deleteKey(QString key) override;
    QCoro::Task<void> deleteOwnScope() override;

private:
    std::shared_ptr<ScopedSecureStorage> _storage;
};

} // namespace cv
