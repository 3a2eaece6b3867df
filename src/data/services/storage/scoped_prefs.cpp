#include "data/services/storage/scoped_prefs.h"

namespace cv {

ScopedPrefs::ScopedPrefs(std::shared_ptr<StorageScope> scope, std::shared_ptr<PreferencesStore> store)
    : _scope(std::move(scope)), _store(std::move(store)) {}

std::optional<QString> ScopedPrefs::getString(const QString &key) const { return _store->getString(_scope->key(key)); }

// Not coroutines themselves: the scoped key is fixed here, at the call.
QCoro::Task<void> ScopedPrefs::setString(const QString &key, QString value) {
    return _store->setString(_scope->key(key), std::move(value));
}

QCoro::Task<void> ScopedPrefs::remove(const QString &key, std::optional<StorageScope> scope) {
    return _store->remove(scope ? scope->key(key) : _scope->key(key));
}

} // namespace cv
