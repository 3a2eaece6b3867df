/*
 * Each load or save adds an unanswered request and returns a coroutine that waits for it; the test
 * then resolves that request to let the controller go on. The functions are inline so that several
 * test files can include them.
 */
#pragma once
// A filter server whose answers the test gives, one request at a time.

#include "ui/filter/filter_settings_controller.h"

namespace cv::ui {

inline QCoro::Task<std::optional<UserPreferences>> awaitLoad(Deferred<std::optional<UserPreferences>> answer) {
    co_return co_await answer;
}
inline QCoro::Task<bool> awaitSave(Deferred<bool> answer) { co_return co_await answer; }

inline UserPreferences stored(QStringList zemis, QString gender, std::optional<qint64> distance, bool inactive) {
    UserPreferences preferences;
    preferences.zemis = std::move(zemis);
    preferences.gender = std::move(gender);
    preferences.maxDistance = distance;
    preferences.showInactive = inactive;
    return preferences;
}

// A server whose answers the test gives, one request at a time.
struct FakeServer {
    // Read anew at each call, so a test can change it after the controller is made. leaveSettled,
    // in contrast, is handed over when ports() runs.
    std::optional<UserPreferences> cached;
    std::vector<Deferred<std::optional<UserPreferences>>> loads;
    std::vector<Deferred<bool>> saveAnswers;
    std::vector<UserPreferences> saved;
    Deferred<void> leaveSettled;
    QStringList toasts;

    FilterSettingsPorts ports() {
        FilterSettingsPorts ports;
        ports.cached = [this] { return cached; };
        ports.load = [this] {
            loads.emplace_back();
            return awaitLoad(loads.back());
        };
        ports.save = [this](UserPreferences preferences) {
            // Kept before the answer is given, so saved also holds attempts that later fail.
            saved.push_back(std::move(preferences));
            saveAnswers.emplace_back();
            return awaitSave(saveAnswers.back());
        };
        ports.leaveSettled = leaveSettled;
        return ports;
    }

    // The handler and the ports point back to this server, which must therefore outlive the
    // controller.
    std::shared_ptr<FilterSettingsController> open() {
        auto controller = chat::makeController<FilterSettingsController>(ports());
        controller->setToastHandler([this](QString message, bool) { toasts << message; });
        return controller;
    }
};

} // namespace cv::ui
