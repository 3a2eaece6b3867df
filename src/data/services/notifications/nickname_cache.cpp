#include "data/services/notifications/nickname_cache.h"

#include "data/services/core/logger.h"
#include "data/services/storage/storage_scope.h"
#include "util/json.h"

namespace cv {

namespace {

// The stored object; a missing or unreadable cache counts as empty, so a
// damaged value is replaced by the next merge instead of blocking it forever.
Json readCache(const PreferencesStore &store, const QString &key) {
    const auto text = store.getString(key);
    if (!text) return Json::object();
    auto parsed = tryParseJson(text->toUtf8());
    if (!parsed || !parsed->is_object()) return Json::object();
    return std::move(*parsed);
}

} // namespace

std::optional<QString> NicknameCache::storedKey() const {
    if (!_accounts) return std::nullopt;
    const auto &account = _accounts->activeAccountId();
    if (!account || account->isEmpty()) return std::nullopt;
    return _accounts->scopeFor(*account).key(QString::fromLatin1(kKey));
}

std::optional<QString> NicknameCache::nicknameOf(const QString &identityId) const {
    const auto key = storedKey();
    if (!key) return std::nullopt;
    const Json cache = readCache(*_store, *key);
    const auto it = cache.find(toStd(identityId));
    if (it == cache.end() || !it->is_string()) return std::nullopt;
    return toQt(it->get<std::string>());
}

QCoro::Task<void> NicknameCache::merge(QMap<QString, QString> nicknames) {
    const auto key = storedKey();
    if (nicknames.isEmpty() || !key) co_return;
    Json cache = readCache(*_store, *key);
    for (auto it = nicknames.cbegin(); it != nicknames.cend(); ++it)
        cache[toStd(it.key())] = it.value();
    auto store = _store;
    const QString shared = QString::fromLatin1(kKey);
    // Written by earlier versions for every account at once: whose entries they are is unknown.
    if (store->getString(shared)) co_await store->remove(shared);
    co_await store->setString(*key, QString::fromUtf8(dumpJson(cache)));
}

} // namespace cv
