#pragma once
// Stand-ins shared by the benchmarks that run the real encryption service
// without a server: no session, no key backup, a fixed prekey bundle, the
// message store's key from the service, and a way to wait for a task.

#include <QEventLoop>
#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/api/api_client.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/crypto/key_backup.h"
#include "data/services/crypto/prekey_bundle_source.h"
#include "data/services/history/database_key_source.h"

namespace cv::bench {

// Runs the event loop until the task ends; its result or its exception.
template <typename T> T await(QCoro::Task<T> &&task) {
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    // The outputs live on this frame, which waits for the body to finish.
    auto body = [](QCoro::Task<T> inner, QEventLoop *l, std::optional<T> *out,
                   std::exception_ptr *err) -> QCoro::Task<void> {
        try {
            *out = co_await inner;
        } catch (...) {
            *err = std::current_exception();
        }
        l->quit();
    };
    body(std::move(task), &loop, &result, &error);
    if (!result && !error) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

class NoSession : public ApiSession {
public:
    QCoro::Task<std::optional<QString>> accessToken() override { co_return std::nullopt; }
    QCoro::Task<RefreshOutcome> refreshSessionOutcome() override { co_return RefreshOutcome::failed; }
    QCoro::Task<void> logout() override { co_return; }
};

class NoBackup : public crypto::KeyBackup {
public:
    QCoro::Task<std::optional<crypto::KeyBundle>> restoreBundle() override { co_return std::nullopt; }
    QCoro::Task<bool> backupBundle(crypto::KeyBundle) override { co_return true; }
};

class StaticBundle : public crypto::PreKeyBundleSource {
public:
    QCoro::Task<crypto::BundleReply> fetchPreKeyBundle(QString, QString) override {
        crypto::BundleReply copy = reply;
        co_return copy;
    }
    crypto::BundleReply reply;
};

class EncryptionKey final : public DatabaseKeySource {
public:
    explicit EncryptionKey(std::shared_ptr<EncryptionService> encryption) : _encryption(std::move(encryption)) {}
    QCoro::Task<QByteArray> databaseKey() override { return _encryption->getDatabaseKey(); }

private:
    std::shared_ptr<EncryptionService> _encryption;
};

} // namespace cv::bench
