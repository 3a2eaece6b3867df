#pragma once
// The auth service's secure keys on the shared account scope, or on one
// account's scope fixed when the store was bound.

#include <memory>
#include <optional>

#include "data/services/auth/secure_key_store.h"
#include "data/services/storage/scoped_secure_storage.h"

namespace cv {

class ScopedSecureKeyStore final : public SecureKeyStore {
public:
    explicit ScopedSecureKeyStore(std::shared_ptr<ScopedSecureStorage> storage,
                                  std::optional<StorageScope> fixedScope = std::nullopt)
        : _storage(std::move(storage)), _fixedScope(std::move(fixedScope)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> deleteKey(QString key) override;
    QCoro::Task<void> deleteOwnScope() override;
    QString scopeToken() const override;
    std::shared_ptr<SecureKeyStore> boundToActiveScope() override;

private:
    std::shared_ptr<ScopedSecureStorage> _storage;
    std::optional<StorageScope> _fixedScope;
};

} // namespace cv
