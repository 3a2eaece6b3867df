/*
 * Each operation raises its counter when called, then passes through _enter, which waits while the
 * store is held, logs the operation and fails it if the store is unavailable. Only then do the
 * operation's own failure switches and the entries come into play.
 */
#include "platform/memory_secure_storage.h"

namespace cv::platform {

void MemorySecureStorage::hold() {
    // A second hold keeps the existing gate; replacing it would leave operations already waiting
    // on it behind.
    if (!_gate) _gate = Deferred<void>();
}

void MemorySecureStorage::release() {
    if (!_gate) return;
    auto gate = *_gate;
    // Cleared before resolving, so that a hold() made by a resumed operation sets up a new gate
    // that stays.
    _gate.reset();
    gate.resolve();
}

QCoro::Task<void> MemorySecureStorage::_enter(QString operation) {
    if (_gate) {
        auto gate = *_gate;
        co_await gate;
    }
    _log << operation;
    if (_unavailable) throw SecureStoreUnavailable("Secure store unavailable (simulated)");
}

QCoro::Task<std::optional<QString>> MemorySecureStorage::read(QString key) {
    ++_reads;
    co_await _enter(QStringLiteral("read:") + key);
    if (_damaged.contains(key)) throw SecureStoreEntryDamaged("Secure-store entry damaged (simulated)");
    auto it = _entries.constFind(key);
    if (it == _entries.constEnd()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemorySecureStorage::write(QString key, QString value) {
    ++_writes;
    co_await _enter(QStringLiteral("write:") + key);
    // After failNextWrites(1) one write throws and changes nothing, and the next one stores its
    // value.
    if (_failingWrites > 0) {
        --_failingWrites;
        throw SecureStoreUnavailable("Secure store unavailable (simulated)");
    }
    _damaged.remove(key);
    _entries.insert(key, value);
}

QCoro::Task<void> MemorySecureStorage::remove(QString key) {
    ++_removals;
    co_await _enter(QStringLiteral("remove:") + key);
    if (_failingRemovals > 0) {
        --_failingRemovals;
        throw SecureStoreUnavailable("Secure store unavailable (simulated)");
    }
    _damaged.remove(key);
    _entries.remove(key);
}

QCoro::Task<QMap<QString, QString>> MemorySecureStorage::readAll() {
    ++_listings;
    co_await _enter(QStringLiteral("readAll"));
    co_return QMap<QString, QString>(_entries); // a copy: co_return would move the member away
}

} // namespace cv::platform
