#pragma once
// A secure store that keeps its entries in memory, for tests. Switches let a
// test make the store unavailable, mark entries as damaged, and hold every
// operation until released (to observe queuing), and counters tell how often
// the store was reached.

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "platform/secure_storage_plugin.h"
#include "util/deferred.h"

namespace cv::platform {

class MemorySecureStorage : public SecureStoragePlugin {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<QMap<QString, QString>> readAll() override;
    void useInstance(const QString &instanceId) override { _instanceId = instanceId; }

    // Every operation fails with SecureStoreUnavailable while set.
    void setUnavailable(bool unavailable) { _unavailable = unavailable; }
    // Reading `key` fails with SecureStoreEntryDamaged until it is written or removed.
    void markDamaged(const QString &key) { _damaged.insert(key); }
    // Operations started while held wait until release().
    void hold();
    void release();
    // Fails the next `count` removals with SecureStoreUnavailable.
    void failNextRemovals(int count) { _failingRemovals = count; }
    // Fails the next `count` writes with SecureStoreUnavailable.
    void failNextWrites(int count) { _failingWrites = count; }

    // Direct access for tests, bypassing switches and counters.
    QMap<QString, QString> entries() const { return _entries; }
    void setEntry(const QString &key, const QString &value) { _entries.insert(key, value); }
    QString instanceId() const { return _instanceId; }

    int reads() const { return _reads; }
    int writes() const { return _writes; }
    int removals() const { return _removals; }
    int listings() const { return _listings; }
    // Every operation that reached the store, in order: "read:k", "write:k", "remove:k", "readAll".
    QStringList log() const { return _log; }

private:
    QCoro::Task<void> _enter(QString operation);

    QMap<QString, QString> _entries;
    QSet<QString> _damaged;
    bool _unavailable = false;
    int _failingRemovals = 0;
    int _failingWrites = 0;
    std::optional<Deferred<void>> _gate;
    QString _instanceId;
    int _reads = 0;
    int _writes = 0;
    int _removals = 0;
    int _listings = 0;
    QStringList _log;
};

} // namespace cv::platform
