/*
 * Keeps the entries of one account in a map in memory, and gives callers two ways to hold a longer
 * sequence to one account: fix the store beforehand, or compare scope tokens before writing.
 */
#include "data/services/crypto/key_store.h"

#include "data/services/crypto/crypto_error.h"

namespace cv::crypto {

QCoro::Task<std::optional<QString>> MemoryKeyStore::read(QString key) {
    const auto it = _entries.constFind(key);
    if (it == _entries.constEnd()) co_return std::nullopt;
    // A named copy: GCC 12 may move from a non-local operand of co_return.
    QString value = *it;
    co_return value;
}

QCoro::Task<void> MemoryKeyStore::write(QString key, QString value) {
    _entries.insert(key, value);
    co_return;
}

QCoro::Task<void> MemoryKeyStore::remove(QString key) {
    _entries.remove(key);
    co_return;
}

QCoro::Task<QStringList> MemoryKeyStore::keys() { co_return _entries.keys(); }

QCoro::Task<void> MemoryKeyStore::deleteOwnScope() {
    _entries.clear();
    co_return;
}

std::shared_ptr<KeyStore> boundToCurrentScope(const std::shared_ptr<KeyStore> &store) {
    // A null answer means the store never changes account, so the same store is handed back.
    auto fixed = store->fixedToCurrentScope();
    return fixed ? fixed : store;
}

void ensureSameScope(const KeyStore &store, const QString &token) {
    // The check holds up to the next suspension, so call it directly before the write.
    if (store.scopeToken() != token) throw CryptoError("The account changed while its keys were being updated");
}

} // namespace cv::crypto
