#pragma once
// The signed-in accounts of this instance and which one is active, kept in
// the unscoped preferences ("account_list", "account_active"). Activating an
// account moves the shared StorageScope to it, so every scoped key read or
// written afterwards belongs to that account. Each operation finishes its
// preference writes before it changes the scope: await it before touching
// scoped data.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/services/storage/preferences_store.h"
#include "data/services/storage/scoped_prefs.h"
#include "data/services/storage/storage_scope.h"

namespace cv {

class AccountManager {
public:
    static constexpr const char *kAccountListKey = "account_list";
    static constexpr const char *kActiveAccountKey = "account_active";

    AccountManager(std::shared_ptr<StorageScope> scope, std::shared_ptr<PreferencesStore> store);

    // First 16 digits of the lower-case hex SHA-256 of the lower-cased id.
    static QString scopeTokenFor(const QString &accountId);

    // Loads the list and, when an active account is stored, activates its scope
    // (even when the list does not hold it). A stored list that is not a JSON
    // array of texts is logged and read as empty.
    QCoro::Task<void> bootstrap();

    // A copy: later changes never show in it.
    QStringList accounts() const { return _accounts; }
    const std::optional<QString> &activeAccountId() const { return _activeAccountId; }

    QCoro::Task<void> activate(QString accountId);
    // Drops the active account from the list; no account is active afterwards.
    QCoro::Task<void> deactivate();
    // Drops the account from the list; when it is the active one, no account
    // is active afterwards.
    QCoro::Task<void> removeFromList(QString accountId);

    // The scope of another account's stored data; the shared scope is untouched.
    StorageScope scopeFor(const QString &accountId) const { return StorageScope(scopeTokenFor(accountId)); }

private:
    // Starts writing the list; the task completes once it is in the file.
    QCoro::Task<void> _writeList();

    std::shared_ptr<StorageScope> _scope;
    ScopedPrefs _prefs;
    std::optional<QString> _activeAccountId;
    QStringList _accounts;
};

} // namespace cv
