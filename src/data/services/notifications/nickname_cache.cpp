#include "data/services/notifications/nickname_cache.h"

#include "data/services/core/logger.h"
#include "util/json.h"

namespace cv {

namespace {

// The stored object; a missing or unreadable cache counts as empty, so a
// damaged value is replaced by the next merge instead of blocking it forever.
Json readCache(const PreferencesStore &store) {
    const auto text = store.getString(QString::fromLatin1(NicknameCache::kKey));
    if (!text) return Json::object();
    auto parsed = tryParseJson(text->toUtf8());
    if (!parsed || !parsed->is_object()) return Json::object();
    return std::move(*parsed);
}

} // namespace

std::optional<QString> NicknameCache::nicknameOf(const QString &identityId) const {
    const Json cache = readCache(*_store);
    const auto it = cache.find(toStd(identityId));
    if (it == cache.end() || !it->is_string()) return std::nullopt;
    return toQt(it->get<std::string>());
}

QCoro::Task<void> NicknameCache::merge(QMap<QString, QString> nicknames) {
    if (nicknames.isEmpty()) co_return;
    Json cache = readCache(*_store);
    for (auto it = nicknames.cbegin(); it != nicknames.cend(); ++it)
        cache[toStd(it.key())] = it.value();
    auto store = _store;
    co_await store->setString(QString::fromLatin1(kKey), QString::fromUtf8(dumpJson(cache)));
}

} // namespace cv
