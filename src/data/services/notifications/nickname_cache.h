#pragma once
// Nicknames of chat partners by identity id, so that a new message can be
// announced by its sender's name without decrypting it. Kept in one unscoped
// preference shared by every account of the instance; entries are added and
// overwritten, never removed.

#include <QMap>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/storage/preferences_store.h"

namespace cv {

class NicknameCache {
public:
    static constexpr const char *kKey = "notif_nickname_cache";

    explicit NicknameCache(std::shared_ptr<PreferencesStore> store) : _store(std::move(store)) {}

    // None when the cache, the entry or a readable nickname is missing.
    std::optional<QString> nicknameOf(const QString &identityId) const;
    // Merges the pairs in and writes the whole cache; an empty map writes nothing.
    QCoro::Task<void> merge(QMap<QString, QString> nicknames);

private:
    std::shared_ptr<PreferencesStore> _store;
};

} // namespace cv
