#pragma once
// The device id of this installation (per instance): a random version-4 UUID
// made once and kept under the unscoped secure key "device_id", so every
// account of the instance shares it. It is also held in memory for readers
// that cannot wait.

#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/storage/device_metadata.h"
#include "data/services/storage/scoped_secure_storage.h"
#include "data/services/storage/storage_scope.h"
#include "util/async.h"
#include "util/lifetime_guard.h"

namespace cv {

class DeviceIdentity {
public:
    static constexpr const char *kDeviceIdKey = "device_id";

    explicit DeviceIdentity(std::shared_ptr<ScopedSecureStorage> storage,
                            DeviceInfoSource infoSource = DeviceInfoSource::platform());
    ~DeviceIdentity() { _lifetime.expire(); }
    DeviceIdentity(const DeviceIdentity &) = delete;
    DeviceIdentity &operator=(const DeviceIdentity &) = delete;

    // The stored id, or a new one stored first. An unavailable secure store
    // raises (no new id is made then); a failed write of a new id raises and
    // the id is not kept. Calls that overlap share one read (and at most one
    // new id), so the id in memory always matches the stored one.
    QCoro::Task<QString> ensure();

    // The id in memory: none before the first ensure or after clearCachedId.
    const std::optional<QString> &cachedId() const { return _cachedId; }
    // Account switching forgets the id; the next ensure reads it again.
    void clearCachedId() { _cachedId.reset(); }

    // Never fails: what cannot be found out is missing.
    QCoro::Task<DeviceMetadata> collectMetadata();

    // A random version-4 UUID in lower-case 8-4-4-4-12 form.
    static QString newUuidV4();

private:
    QCoro::Task<QString> _loadOrCreate();

    std::shared_ptr<ScopedSecureStorage> _storage;
    DeviceInfoSource _infoSource;
    const StorageScope _deviceScope;
    std::optional<QString> _cachedId;
    SingleFlight<QString> _flight;
    // Cleared on destruction, so that an ensure still running leaves no trace.
    LifetimeGuard _lifetime;
};

} // namespace cv
