#pragma once
// What device-key set-up needs of the key backup in the user's cloud drive.

#include <QByteArray>
#include <optional>
#include <stdexcept>
#include <string>

#include <qcoro/qcorotask.h>

#include "data/services/crypto/local_keys.h"

namespace cv::crypto {

// A backup exists or may exist but cannot be read: key set-up must stop
// rather than make new keys that would replace it.
// Its text form (`what`) is "KeyBackupUnavailable: " and the message.
class KeyBackupUnavailable : public std::runtime_error {
public:
    explicit KeyBackupUnavailable(const std::string &message)
        : std::runtime_error("KeyBackupUnavailable: " + message), _message(message) {}
    const std::string &message() const { return _message; }

private:
    std::string _message;
};

struct KeyBundle {
    QByteArray databaseKey;  // 32 bytes
    QByteArray identityPriv; // 32 bytes
    KeyMaterial signalKeys;
};

class KeyBackup {
public:
    virtual ~KeyBackup() = default;
    // The backed-up bundle; nothing when there is no usable backup; raises
    // KeyBackupUnavailable when one may exist but cannot be read.
    virtual QCoro::Task<std::optional<KeyBundle>> restoreBundle() = 0;
    // Whether the bundle was stored.
    virtual QCoro::Task<bool> backupBundle(KeyBundle bundle) = 0;
};

} // namespace cv::crypto
