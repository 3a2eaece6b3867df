#pragma once
// The preferences store seen through the shared account scope.

#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/storage/preferences_store.h"
#include "data/services/storage/storage_scope.h"

namespace cv {

class ScopedPrefs {
public:
    ScopedPrefs(std::shared_ptr<StorageScope> scope, std::shared_ptr<PreferencesStore> store);

    std::optional<QString> getString(const QString &key) const;
    // Completes once the value is written.
    QCoro::Task<void> setString(const QString &key, QString value);
    // Removes the key of `scope`, by default of the shared scope.
    QCoro::Task<void> remove(const QString &key, std::optional<StorageScope> scope = std::nullopt);

    const std::shared_ptr<StorageScope> &scope() const { return _scope; }

private:
    std::shared_ptr<StorageScope> _scope;
    std::shared_ptr<PreferencesStore> _store;
};

} // namespace cv
