#pragma once
// The match filter screen's state: the filters being edited, the filters
// last known to match the server, loading and saving. The values shown are
// saved only once they came from the server (the account's remembered
// filters or this screen's own load): after a failed load the screen offers
// a retry and never writes its initial values over the stored filters.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/profile/user_preferences.h"
#include "ui/filter/filter_values.h"
#include "ui/runtime/safe_controller.h"
#include "util/async.h"
#include "util/deferred.h"

namespace cv::ui {

struct FilterSettingsPorts {
    // The filters the account read or saved earlier in this process.
    std::function<std::optional<UserPreferences>()> cached;
    // None when they could not be read.
    std::function<QCoro::Task<std::optional<UserPreferences>>()> load;
    // True when stored; an ApiError carries the server's refusal.
    std::function<QCoro::Task<bool>(UserPreferences)> save;
    // Settled once the save started by leaving the screen has ended, or when
    // the screen closed without one (the roulette resumes after it).
    Deferred<void> leaveSettled;
};

class FilterSettingsController : public chat::SafeController {
public:
    enum class Load { loading, failed, ready };

    Load load() const { return _load; }
    const FilterValues &values() const { return _values; }
    bool hasChanges() const { return !_values.sameAs(_saved); }
    bool isSaving() const { return _saving > 0; }
    // The save button's handler exists.
    bool canSave() const { return _load == Load::ready && !isSaving() && hasChanges(); }

    // Told every message the screen shows as a toast.
    void setToastHandler(std::function<void(QString message, bool error)> handler) { _toast = std::move(handler); }

    void retry();
    // The last remaining zemi cannot be removed; a zemi added again goes last.
    void toggleZemi(ZemiType zemi);
    void setShowMe(QString label);
    void setMaxDistance(int kilometres);
    void setShowInactive(bool on);
    // The save button.
    QCoro::Task<void> save();
    // After the confirmation: the defaults, saved at once.
    void resetToDefaults();
    // The back control: saves what is shown (when it came from the server)
    // without waiting; the save outlives the screen.
    void leave();

    void dispose() override;

protected:
    void start() override;

private:
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    explicit FilterSettingsController(FilterSettingsPorts ports);

    QCoro::Task<void> _refresh();
    // Saves the values shown now, whatever else is running.
    QCoro::Task<void> _send();
    static QCoro::Task<void> _nothing();
    void _apply(const UserPreferences &preferences);
    void _showToast(const QString &message, bool error);

    FilterSettingsPorts _ports;
    FilterValues _values;
    FilterValues _saved;
    Load _load = Load::loading;
    int _saving = 0;
    // Counts saves started, so a load answered after one never overwrites it.
    int _savesStarted = 0;
    bool _left = false;
    // Saves reach the server in the order they were made, the one made on
    // leaving included.
    std::shared_ptr<SerialChain> _saves = std::make_shared<SerialChain>();
    std::function<void(QString, bool)> _toast;
};

} // namespace cv::ui
