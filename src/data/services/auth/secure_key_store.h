#pragma once
// The secure keys of the active account as the auth service and the
// cloud-drive credentials use them. The app wires it to ScopedSecureStorage;
// tests use an in-memory map.

#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace cv {

class SecureKeyStore {
public:
    virtual ~SecureKeyStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> deleteKey(QString key) = 0;
    // Deletes every key of the active account's scope.
    virtual QCoro::Task<void> deleteOwnScope() = 0;

    // The scope the next operation addresses ("" when unscoped).
    virtual QString scopeToken() const = 0;
    // A store fixed to the scope active now: a sequence that belongs to one
    // account (a refresh, a sign-out) keeps addressing that account after a
    // switch.
    virtual std::shared_ptr<SecureKeyStore> boundToActiveScope() = 0;
};

} // namespace cv
