#include "data/services/profile/preferences_service.h"

#include "data/services/api/api_error.h"
#include "data/services/api/api_url.h"
#include "data/services/core/logger.h"
#include "util/async.h"

namespace cv {

QCoro::Task<std::optional<UserPreferences>> PreferencesService::loadPreferences() {
    auto alive = _alive;
    auto api = _api;
    try {
        const QUrl url = apiUrl(ApiEndpoint::preferences);
        const HttpResponse response = co_await api->get(url);
        if (response.status != 200) co_return std::nullopt;
        UserPreferences loaded = UserPreferences::fromJson(parseJson(response.body));
        if (*alive) _preferences = loaded;
        co_return loaded;
    } catch (...) {
        Logger::error(QStringLiteral("Failed to load preferences"), currentExceptionText());
        co_return std::nullopt;
    }
}

QCoro::Task<bool> PreferencesService::savePreferences(UserPreferences preferences) {
    auto alive = _alive;
    auto api = _api;
    try {
        const QUrl url = apiUrl(ApiEndpoint::preferences);
        const HttpResponse response = co_await api->put(url, preferences.toJson());
        if (response.status == 200) {
            if (*alive) _preferences = preferences;
            co_return true;
        }
        if (response.status >= 400 && response.status < 500) throw ApiError::fromResponse(response);
        Logger::error(QStringLiteral("savePreferences: unexpected status ") + QString::number(response.status) +
                      QStringLiteral(" body=") + response.bodyText());
        co_return false;
    } catch (const ApiError &) {
        throw;
    } catch (...) {
        Logger::error(QStringLiteral("Failed to save preferences"), currentExceptionText());
        co_return false;
    }
}

} // namespace cv
