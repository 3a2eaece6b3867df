/*
 * Reads, writes, lists and deletes secure-store entries under a scope's prefix. Each public method
 * works out the full key or prefix at the call, then gives the serial chain a lambda holding
 * copies of it and of the store pointer; the lambda starts the matching free coroutine. A later
 * change of the shared token therefore does not redirect queued work.
 */
#include "data/services/storage/scoped_secure_storage.h"

#include "data/services/core/logger.h"

namespace cv {

using platform::SecureStoragePlugin;
using platform::SecureStoreEntryDamaged;
using Store = std::shared_ptr<SecureStoragePlugin>;

namespace {

// The chain's operations: free coroutines over copied arguments, so nothing
// they use can go away while they wait their turn.

QCoro::Task<std::optional<QString>> readEntry(Store store, QString fullKey) {
    // Only a damaged entry is handled here; other exceptions from the read go on to the caller and
    // nothing is removed.
    try {
        co_return co_await store->read(fullKey);
    } catch (const SecureStoreEntryDamaged &) {
        Logger::error(QStringLiteral("Secure-store entry could not be read; removing it"));
    }
    // C++ does not allow co_await in a catch handler, so the handler above only logs and the
    // removal runs here. If it fails too, the caller still gets nullopt.
    try {
        co_await store->remove(fullKey);
    } catch (...) {
        Logger::error(QStringLiteral("Could not remove a damaged secure-store entry"), currentExceptionText());
    }
    co_return std::nullopt;
}

QCoro::Task<void> writeEntry(Store store, QString fullKey, QString value) { co_await store->write(fullKey, value); }

QCoro::Task<void> removeEntry(Store store, QString fullKey) { co_await store->remove(fullKey); }

QCoro::Task<QStringList> listKeys(Store store, QString prefix) {
    QStringList keys;
    try {
        const QMap<QString, QString> all = co_await store->readAll();
        for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
            // With the prefix "7_", "7_token" is listed as "token" and "77_token" is skipped. An
            // empty prefix matches every key.
            if (it.key().startsWith(prefix)) keys << it.key().mid(prefix.size());
        }
    } catch (const platform::SecureStoreUnavailable &) {
        // Must stay ahead of the catch-all, which would turn an unavailable store into an empty
        // list.
        throw;
    } catch (...) {
        Logger::error(QStringLiteral("Could not list the secure store"), currentExceptionText());
        co_return QStringList{};
    }
    co_return keys;
}

QCoro::Task<void> removeScope(Store store, QString prefix) {
    const QMap<QString, QString> all = co_await store->readAll();
    std::exception_ptr firstFailure;
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        if (!it.key().startsWith(prefix)) continue;
        try {
            co_await store->remove(it.key());
        } catch (...) {
            if (!firstFailure) firstFailure = std::current_exception();
        }
    }
    if (firstFailure) std::rethrow_exception(firstFailure);
}

} // namespace

ScopedSecureStorage::ScopedSecureStorage(std::shared_ptr<StorageScope> scope, Store store)
    : _scope(std::move(scope)), _store(std::move(store)) {}

QString ScopedSecureStorage::_fullKey(const QString &key, const std::optional<StorageScope> &scope) const {
    // A given scope wins even when its token is empty: the key is then used unprefixed and the
    // shared scope is not consulted.
    return scope ? scope->key(key) : _scope->key(key);
}

// The public operations are not coroutines: the key (or prefix) is fixed and
// the operation joins the chain right here, at the call.

QCoro::Task<std::optional<QString>> ScopedSecureStorage::read(const QString &key, std::optional<StorageScope> scope) {
    return _chain.run<std::optional<QString>>(
        [store = _store, full = _fullKey(key, scope)] { return readEntry(store, full); });
}

QCoro::Task<void> ScopedSecureStorage::write(const QString &key, QString value, std::optional<StorageScope> scope) {
    return _chain.run<void>(
        [store = _store, full = _fullKey(key, scope), value] { return writeEntry(store, full, value); });
}

QCoro::Task<void> ScopedSecureStorage::deleteKey(const QString &key, std::optional<StorageScope> scope) {
    return _chain.run<void>([store = _store, full = _fullKey(key, scope)] { return removeEntry(store, full); });
}

QCoro::Task<QStringList> ScopedSecureStorage::keysInScope(std::optional<StorageScope> scope) {
    const QString prefix = scope ? scope->prefix() : _scope->prefix();
    return _chain.run<QStringList>([store = _store, prefix] { return listKeys(store, prefix); });
}

QCoro::Task<void> ScopedSecureStorage::deleteOwnScope(std::optional<StorageScope> scope) {
    const QString prefix = scope ? scope->prefix() : _scope->prefix();
    if (prefix.isEmpty()) {
        Logger::error(QStringLiteral("Refused to delete the secure keys of the unscoped scope"));
        // The refusal travels in the returned task instead of being thrown at the call. The text
        // is a parameter, not a capture, because a coroutine keeps its parameters in its own frame
        // while captures would go away with the temporary lambda.
        return [](std::string message) -> QCoro::Task<void> {
            if (!message.empty()) throw std::invalid_argument(message);
            co_return;
        }("Refused to delete the secure keys of the unscoped scope");
    }
    return _chain.run<void>([store = _store, prefix] { return removeScope(store, prefix); });
}

} // namespace cv
