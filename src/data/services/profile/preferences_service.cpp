/*
 * Reads and writes the match filters over REST and remembers the last ones that went through. The
 * remembered copy is written after the wait, so a lifetime token guards it.
 */
#include "data/services/profile/preferences_service.h"

#include "data/services/api/api_url.h"
#include "data/services/api/rest_call.h"

namespace cv {

QCoro::Task<std::optional<UserPreferences>> PreferencesService::loadPreferences() {
    const LifetimeToken lifetime = _lifetime.token();
    // The coroutine holds its own reference, so the client outlives a service destroyed during the
    // request.
    auto api = _api;
    const std::optional<UserPreferences> loaded = co_await fetchRecord<UserPreferences>(
        *api, apiUrl(ApiEndpoint::preferences), {QStringLiteral("loadPreferences")}, UserPreferences::fromJson);
    if (loaded && lifetime.alive()) _preferences = loaded;
    co_return loaded;
}

QCoro::Task<bool> PreferencesService::savePreferences(UserPreferences preferences) {
    const LifetimeToken lifetime = _lifetime.token();
    auto api = _api;
    const RestCall call{QStringLiteral("savePreferences"), {200}, ClientErrors::raise};
    const bool saved =
        co_await sendExpecting(*api, restRequest("PUT", apiUrl(ApiEndpoint::preferences), preferences.toJson()), call);
    // A failed save keeps the earlier copy.
    if (saved && lifetime.alive()) _preferences = preferences;
    co_return saved;
}

} // namespace cv
