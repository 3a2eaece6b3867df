/*
 * Finds or creates the device id and keeps it in memory. ensure answers from memory when it can;
 * otherwise it runs _loadOrCreate through the single flight, which reads secure storage and writes
 * a new UUID only when none is stored.
 */
#include "data/services/storage/device_identity.h"

#include <QRandomGenerator>

namespace cv {

DeviceIdentity::DeviceIdentity(std::shared_ptr<ScopedSecureStorage> storage, DeviceInfoSource infoSource)
    : _storage(std::move(storage)), _infoSource(std::move(infoSource)), _deviceScope(QString()) {}

QCoro::Task<QString> DeviceIdentity::ensure() {
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    if (_cachedId) co_return QString(*_cachedId);
    // A named operation: GCC 12 destroys a lambda temporary inside a co_await
    // expression twice.
    std::function<QCoro::Task<QString>()> operation = [this] { return _loadOrCreate(); };
    co_return co_await _flight.run(std::move(operation));
}

QCoro::Task<QString> DeviceIdentity::_loadOrCreate() {
    const QString key = QString::fromLatin1(kDeviceIdKey);
    const LifetimeToken lifetime = _lifetime.token();
    auto storage = _storage;
    // Storage and scope are copied before the first wait, so the read and the write use the same
    // place even if this object goes away between them.
    const StorageScope scope = _deviceScope;
    const std::optional<QString> stored = co_await storage->read(key, scope);
    if (stored && !stored->isEmpty()) {
        if (lifetime.alive()) _cachedId = *stored;
        co_return *stored;
    }
    const QString id = newUuidV4();
    // Must finish before the id is cached: if the write throws, no unsaved id is left in memory.
    co_await storage->write(key, id, scope);
    if (lifetime.alive()) _cachedId = id;
    co_return id;
}

QCoro::Task<DeviceMetadata> DeviceIdentity::collectMetadata() { return collectDeviceMetadata(_infoSource); }

QString DeviceIdentity::newUuidV4() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char *>(words), sizeof(words));
    // Keeps the low four bits and sets the version: 0xAB becomes 0x4B.
    bytes[6] = char((quint8(bytes[6]) & 0x0F) | 0x40);
    // Sets the top two bits to the variant 10: 0xFF becomes 0xBF.
    bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-') +
           hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

} // namespace cv
