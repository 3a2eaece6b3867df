#pragma once
// The OS-protected key-value store. Every operation may fail with
// SecureStoreUnavailable (no Secret Service, locked keyring, D-Bus failure):
// that is never "not found", and callers must not treat it as such.

#include <QMap>
#include <QString>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "platform/plugin_registry.h"

namespace cv::platform {

class SecureStoreUnavailable : public std::runtime_error {
public:
    explicit SecureStoreUnavailable(const std::string &what) : std::runtime_error(what) {}
};

// An entry that exists but cannot be read back as text.
class SecureStoreEntryDamaged : public std::runtime_error {
public:
    explicit SecureStoreEntryDamaged(const std::string &what) : std::runtime_error(what) {}
};

class SecureStoragePlugin : public Plugin {
public:
    static constexpr const char *kName = names::kSecureStorage;
    QString pluginName() const override { return QString::fromLatin1(kName); }

    // nullopt when the key does not exist.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Deleting a missing key succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
    virtual QCoro::Task<QMap<QString, QString>> readAll() = 0;

    // Keeps this instance's entries apart from those of other instances.
    // Called once by instance isolation, before the first operation.
    virtual void useInstance(const QString &instanceId) { (void)instanceId; }
};

} // namespace cv::platform
