#pragma once
// Reads and saves the match filters; remembers the last filters read or saved.

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/api/api_client.h"
#include "data/services/profile/user_preferences.h"
#include "util/lifetime_guard.h"

namespace cv {

class PreferencesService {
public:
    explicit PreferencesService(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}
    ~PreferencesService() { _lifetime.expire(); }

    const std::optional<UserPreferences> &preferences() const { return _preferences; }
    // Forgets the remembered filters: they belong to the account that read
    // them (the account switch and every sign-out call it).
    void clearCache() { _preferences.reset(); }

    // None on any status but 200 or any failure (logged).
    QCoro::Task<std::optional<UserPreferences>> loadPreferences();
    // True on 200; a 4xx answer raises ApiError; anything else gives false (logged).
    QCoro::Task<bool> savePreferences(UserPreferences preferences);

private:
    std::shared_ptr<ApiClient> _api;
    std::optional<UserPreferences> _preferences;
    LifetimeGuard _lifetime;
};

} // namespace cv
