#pragma once
// Nicknames of chat partners by identity id, so that a new message can be
// announced by its sender's name without decrypting it. Kept per account
// (the key is prefixed with the active account's scope token): after an
// account switch the other account's nicknames are not read, and with no
// account signed in nothing is read or written. Entries are added and
// overwritten, never removed.

#include <QMap>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/storage/account_manager.h"
#include "data/services/storage/preferences_store.h"

namespace cv {

class NicknameCache {
public:
    static constexpr const char *kKey = "notif_nickname_cache";

    NicknameCache(std::shared_ptr<PreferencesStore> store, std::shared_ptr<AccountManager> accounts)
        : _store(std::move(store)), _accounts(std::move(accounts)) {}

    // The stored key of the active account; none without one.
    std::optional<QString> storedKey() const;
    // None when no account is active, or the cache, the entry or a readable nickname is missing.
    std::optional<QString> nicknameOf(const QString &identityId) const;
    // Merges the pairs into the active account's cache and writes it; an
    // empty map, or no active account, writes nothing. The old cache shared
    // by all accounts is dropped on the way.
    QCoro::Task<void> merge(QMap<QString, QString> nicknames);

private:
    std::shared_ptr<PreferencesStore> _store;
    std::shared_ptr<AccountManager> _accounts;
};

} // namespace cv
