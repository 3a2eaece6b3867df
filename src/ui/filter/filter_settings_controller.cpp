/*
 * Loads, edits and stores the match filters through the functions in its ports. Edits change
 * _values, while _saved holds what was last loaded or stored, and the difference between them
 * decides whether the save button works. All saves pass through one SerialChain, so they run in
 * the order they were made. Work that resumes after a wait checks its lifetime token before it
 * touches the controller again.
 */
#include "ui/filter/filter_settings_controller.h"

#include "data/services/api/api_error.h"
#include "data/services/core/logger.h"
#include "util/pending_saves.h"

namespace cv::ui {

namespace {

const QString kSaveFailed = QStringLiteral("Could not save filters.");
const QString kLoadFailed = QStringLiteral("Could not load filters.");

using SaveFn = std::function<QCoro::Task<bool>(UserPreferences)>;

// One save after every save made before it.
QCoro::Task<bool> saveInTurn(std::shared_ptr<SerialChain> chain, SaveFn save, UserPreferences preferences) {
    // The lambda holds copies because it may run much later, after the earlier saves. The chain is
    // held by a shared pointer, so it lasts until this save is through, even without the
    // controller.
    co_return co_await chain->run<bool>([save, preferences] { return save(preferences); });
}

// The save made on leaving: nobody is left to tell, so a failure is logged.
QCoro::Task<void> saveOnLeave(std::shared_ptr<SerialChain> chain, SaveFn save, UserPreferences preferences,
                              Deferred<void> settled) {
    try {
        if (!co_await saveInTurn(std::move(chain), std::move(save), std::move(preferences)))
            Logger::error(QStringLiteral("Filters not saved on leaving."));
    } catch (...) {
        Logger::error(QStringLiteral("Filters not saved on leaving."), currentExceptionText());
    }
    // Reached after success, refusal and exception alike; whoever waits for leaveSettled would
    // otherwise wait for good.
    settled.resolve();
}

} // namespace

FilterSettingsController::FilterSettingsController(FilterSettingsPorts ports) : _ports(std::move(ports)) {}

void FilterSettingsController::start() {
    if (_ports.cached) {
        // Remembered filters can be shown at once; the load below still runs to bring them up to
        // date.
        if (const std::optional<UserPreferences> cached = _ports.cached()) {
            _apply(*cached);
            _load = Load::ready;
        }
    }
    startDetached(_refresh(), QStringLiteral("Filter load"));
}

void FilterSettingsController::dispose() {
    // Covers a screen closed without leave(). After leave() the promise is already settled or
    // belongs to the save still running, and must not be settled early.
    if (!_left) _ports.leaveSettled.resolve();
    SafeController::dispose();
}

void FilterSettingsController::retry() {
    if (_load != Load::failed) return;
    _load = Load::loading;
    notifyListeners();
    startDetached(_refresh(), QStringLiteral("Filter load"));
}

QCoro::Task<void> FilterSettingsController::_refresh() {
    const LifetimeToken token = lifetimeToken();
    // If a reset starts during the load, the count goes from 0 to 1 and the loaded filters are
    // dropped below, so they can't replace the newer choice.
    const int savesBefore = _savesStarted;
    std::optional<UserPreferences> loaded;
    // Without a load function the result stays empty and counts as a failed load.
    if (_ports.load) loaded = co_await _ports.load();
    if (!stillLive(token)) co_return;
    // A save made meanwhile is newer than what the load read.
    if (_savesStarted != savesBefore) {
        if (_load != Load::ready) _load = Load::ready;
    } else if (loaded) {
        _apply(*loaded);
        _load = Load::ready;
    } else if (_load == Load::ready) {
        // The account's remembered filters stay; the user learns they may be old.
        _showToast(kLoadFailed, true);
    } else {
        _load = Load::failed;
    }
    notifyListeners();
}

void FilterSettingsController::_apply(const UserPreferences &preferences) {
    _values = FilterValues::fromPreferences(preferences);
    // Both copies are set together, so freshly loaded filters show no pending changes.
    _saved = _values;
}

void FilterSettingsController::toggleZemi(ZemiType zemi) {
    if (_values.zemis.contains(zemi)) {
        if (_values.zemis.size() <= 1) return;
        _values.zemis.removeAll(zemi);
    } else {
        _values.zemis.append(zemi);
    }
    notifyListeners();
}

void FilterSettingsController::setShowMe(QString label) {
    if (!FilterValues::showMeLabels().contains(label) || _values.showMe == label) return;
    _values.showMe = std::move(label);
    notifyListeners();
}

void FilterSettingsController::setMaxDistance(int kilometres) {
    if (_values.maxDistance == kilometres) return;
    _values.maxDistance = kilometres;
    notifyListeners();
}

void FilterSettingsController::setShowInactive(bool on) {
    if (_values.showInactive == on) return;
    _values.showInactive = on;
    notifyListeners();
}

// The check runs at the call itself. A QCoro task starts at once, so _send has raised _saving
// before this returns, and a second tap is refused.
QCoro::Task<void> FilterSettingsController::save() {
    if (!canSave()) return _nothing();
    return _send();
}

QCoro::Task<void> FilterSettingsController::_nothing() { co_return; }

QCoro::Task<void> FilterSettingsController::_send() {
    const LifetimeToken token = lifetimeToken();
    // The snapshot matters when edits go on during the save: if 30 km is sent and the user moves
    // to 40, _saved becomes 30 and the save button works again.
    const FilterValues sent = _values;
    // A count, not a flag, because a reset may start while another save is running; the state
    // stays saving until both have ended.
    ++_saving;
    ++_savesStarted;
    notifyListeners();
    bool stored = false;
    QString failure = kSaveFailed;
    try {
        stored = co_await saveInTurn(_saves, _ports.save, sent.toPreferences());
    } catch (const ApiError &error) {
        failure = error.message();
    } catch (...) {
        Logger::error(QStringLiteral("Filter save failed"), currentExceptionText());
    }
    if (!stillLive(token)) co_return;
    --_saving;
    // What was sent is stored; edits made while it ran stay pending.
    if (stored)
        _saved = sent;
    else
        _showToast(failure, true);
    notifyListeners();
}

void FilterSettingsController::resetToDefaults() {
    _values = FilterValues::defaults();
    // The reset is a choice of its own: it is stored even after a failed load.
    _load = Load::ready;
    notifyListeners();
    // Calls _send directly, since save() would refuse while another save runs or when the defaults
    // equal the stored filters.
    startDetached(_send(), QStringLiteral("Filter reset"));
}

void FilterSettingsController::leave() {
    if (_left) return;
    _left = true;
    // Before a successful load the values are only initial ones and must not replace the stored
    // filters.
    if (_load != Load::ready || !_ports.save) {
        _ports.leaveSettled.resolve();
        return;
    }
    ++_savesStarted;
    // Sends the values even when nothing was edited. The task owns copies of all it needs, so it
    // can finish after the controller is gone.
    PendingSaves::instance().track(saveOnLeave(_saves, _ports.save, _values.toPreferences(), _ports.leaveSettled),
                                   QStringLiteral("Filter save on leaving"));
}

void FilterSettingsController::_showToast(const QString &message, bool error) {
    if (_toast) _toast(message, error);
}

} // namespace cv::ui
