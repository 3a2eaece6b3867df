#pragma once
// The protocol core's key store on the account-scoped secure store.

#include <memory>

#include "data/services/crypto/key_store.h"
#include "data/services/storage/scoped_secure_storage.h"

namespace cv::crypto {

class ScopedKeyStore : public KeyStore {
public:
    explicit ScopedKeyStore(std::shared_ptr<ScopedSecureStorage> storage) : _storage(std::move(storage)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<QStringList> keys() override;
    QString scopeToken() const override { return _storage->scope()->token(); }

private:
    std::shared_ptr<ScopedSecureStorage> _storage;
};

} // namespace cv::crypto
