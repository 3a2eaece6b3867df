#pragma once
// The OS-protected key-value store seen through the shared account scope.
// Every operation fixes its full key (scope prefix + key) when it is called,
// then waits its turn on one serial chain: operations run one at a time in
// call order, a failure reaches only its own caller, and an operation queued
// before an account switch still addresses the old account's keys.
//
// A sequence of operations that belongs to one account (a token refresh, a
// key set-up) takes that account's scope when it starts and passes it to
// every operation, so that a switch in between cannot send its later writes
// to the next account.
//
// An unavailable store (SecureStoreUnavailable) is always an error for the
// caller, never "no value": nothing is deleted or regenerated because of it.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/storage/storage_scope.h"
#include "platform/secure_storage_plugin.h"
#include "util/async.h"

namespace cv {

class ScopedSecureStorage {
public:
    ScopedSecureStorage(std::shared_ptr<StorageScope> scope, std::shared_ptr<platform::SecureStoragePlugin> store);

    // The value, or nullopt when absent. An entry that exists but cannot be
    // read back is deleted and answers nullopt.
    QCoro::Task<std::optional<QString>> read(const QString &key, std::optional<StorageScope> scope = std::nullopt);
    QCoro::Task<void> write(const QString &key, QString value, std::optional<StorageScope> scope = std::nullopt);
    // Deletes the key of `scope` (default: the shared scope); a missing key
    // is no error.
    QCoro::Task<void> deleteKey(const QString &key, std::optional<StorageScope> scope = std::nullopt);
    // The keys of `scope` (default: the shared scope), prefix removed. Answers
    // an empty list when the store cannot be listed, except that an
    // unavailable store raises.
    QCoro::Task<QStringList> keysInScope(std::optional<StorageScope> scope = std::nullopt);
    // Deletes every key of `scope` (default: the shared scope). Refuses the
    // unscoped scope (its empty prefix would match every key). Raises when the
    // store cannot be listed or a deletion fails, after trying all the others.
    QCoro::Task<void> deleteOwnScope(std::optional<StorageScope> scope = std::nullopt);

    const std::shared_ptr<StorageScope> &scope() const { return _scope; }
    // A copy of the shared scope as it is now, for a sequence to keep.
    StorageScope currentScope() const { return *_scope; }
    // Operations queued or running.
    int pending() const { return _chain.pending(); }

private:
    QString _fullKey(const QString &key, const std::optional<StorageScope> &scope) const;

    std::shared_ptr<StorageScope> _scope;
    std::shared_ptr<platform::SecureStoragePlugin> _store;
    SerialChain _chain;
};

} // namespace cv
