#pragma once
// The key store on the account-scoped secure store: the shared scope, or one
// account's scope fixed when the store was bound.

#include <memory>
#include <optional>

#include "data/services/crypto/key_store.h"
#include "data/services/storage/scoped_secure_storage.h"

namespace cv::crypto {

class ScopedKeyStore : public KeyStore {
public:
    explicit ScopedKeyStore(std::shared_ptr<ScopedSecureStorage> storage,
                            std::optional<StorageScope> fixedScope = std::nullopt)
        : _storage(std::move(storage)), _fixedScope(std::move(fixedScope)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<QStringList> keys() override;
    QCoro::Task<void> deleteOwnScope() override;
    QString scopeToken() const override { return _fixedScope ? _fixedScope->token() : _storage->scope()->token(); }

protected:
    std::shared_ptr<KeyStore> fixedToCurrentScope() const override;

private:
    std::shared_ptr<ScopedSecureStorage> _storage;
    std::optional<StorageScope> _fixedScope;
};

} // namespace cv::crypto
