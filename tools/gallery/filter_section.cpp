// The match filter screen in its main states, over fake preferences.

#include "gallery.h"
#include "ui/filter/filter_settings_screen.h"
#include "ui/kit/zemi_toast.h"
#include "util/async.h"

using namespace cv;
using namespace cv::gallery;

namespace {

// Shoots the match filter screen while loading, loaded, edited, saving, with an error toast and
// after a failed load. A factory feeds each screen a chosen load answer, and its save port leaves
// each save unanswered. Edits go through the screen's controller, as calls made before the shot.
const QColor kAccent = QColor::fromRgba(0xFF22D3EE);

// Answers never given keep a screen loading or saving.
std::vector<Deferred<bool>> &heldSaves() {
    // Lives until the program ends, so a held save is not dropped while its screen is still
    // waiting.
    static std::vector<Deferred<bool>> held;
    return held;
}
QCoro::Task<std::optional<UserPreferences>> answerLoad(std::optional<UserPreferences> preferences) {
    co_return preferences;
}
QCoro::Task<std::optional<UserPreferences>> neverLoad(Deferred<std::optional<UserPreferences>> never) {
    co_return co_await never;
}
QCoro::Task<bool> holdSave(Deferred<bool> never) { co_return co_await never; }

// The starting point for the edited states: two zemis, gender W and a distance of 35.
UserPreferences sample() {
    UserPreferences preferences;
    preferences.zemis = {QStringLiteral("talk"), QStringLiteral("gaming")};
    preferences.gender = QStringLiteral("W");
    preferences.maxDistance = 35;
    preferences.showInactive = true;
    return preferences;
}

// An empty outer optional leaves the load pending; a set one is the answer, and that answer may
// itself be empty to stand for a failed load.
ui::FilterSettingsScreen *screen(std::optional<std::optional<UserPreferences>> load) {
    ui::FilterSettingsPorts ports;
    if (load) {
        const std::optional<UserPreferences> answer = *load;
        ports.load = [answer] { return answerLoad(answer); };
    } else {
        ports.load = [] { return neverLoad(Deferred<std::optional<UserPreferences>>()); };
    }
    // Each save gets its own Deferred. It is passed on by value, so the vector can grow without
    // leaving an earlier save with a dangling reference.
    ports.save = [](UserPreferences) {
        heldSaves().emplace_back();
        return holdSave(heldSaves().back());
    };
    return new ui::FilterSettingsScreen(kAccent, ports);
}

} // namespace

CV_GALLERY_SECTION(filter) {
    shootScreenInWindow(screen(std::nullopt), QStringLiteral("filter_loading"));
    shootScreenInWindow(screen(std::optional<UserPreferences>(sample())), QStringLiteral("filter_list"));
    {
        auto *editing = screen(std::optional<UserPreferences>(sample()));
        // Moves the distance from 35 to 100 and toggles a zemi that the sample lacks, so the
        // screen differs from what was loaded.
        editing->controller().setMaxDistance(100);
        editing->controller().toggleZemi(ZemiType::flirt);
        shootScreenInWindow(editing, QStringLiteral("filter_changed"));
    }
    {
        auto *saving = screen(std::optional<UserPreferences>(sample()));
        saving->controller().setShowMe(QStringLiteral("Diverse"));
        // Runs detached because the save never finishes; awaiting it here would block the section.
        startDetached(saving->controller().save(), QStringLiteral("Gallery save"));
        shootScreenInWindow(saving, QStringLiteral("filter_saving"));
    }
    {
        auto *refused = screen(std::optional<UserPreferences>(sample()));
        // The toast is put up directly, with no save behind it.
        refused->toasts()->show(ui::ZemiToastData(QStringLiteral("Could not save filters."), ui::ZemiToastType::error,
                                                  QColor::fromRgba(0xFF6366F1)));
        shootScreenInWindow(refused, QStringLiteral("filter_error_toast"));
    }
    shootScreenInWindow(screen(std::optional<UserPreferences>()), QStringLiteral("filter_failed"));
}
