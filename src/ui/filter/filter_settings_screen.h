#pragma once
// The match filter screen: zemis, who to be shown, the maximum distance and
// inactive profiles, saved on demand, on reset and on leaving.

#include <QPointer>
#include <QWidget>
#include <memory>

#include "ui/filter/filter_controls.h"
#include "ui/filter/filter_settings_controller.h"
#include "ui/kit/pill_button.h"
#include "ui/kit/settings_page_frame.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

class FadeSwitcher;
class ToastController;
class ZemiToast;

class FilterSettingsScreen : public QWidget {
    Q_OBJECT
public:
    FilterSettingsScreen(QColor accentColor, FilterSettingsPorts ports, QWidget *parent = nullptr);
    ~FilterSettingsScreen() override;

    FilterSettingsController &controller() const { return *_controller; }
    // "loading", "failed" or "list".
    QString bodyKey() const;
    FilterSaveButton *saveButton() const { return _save; }
    PillButton *resetButton() const { return _reset; }
    FilterZemiChip *zemiChip(ZemiType zemi) const;
    FilterShowMeSelector *showMe() const { return _showMe; }
    FilterStepSlider *distanceSlider() const { return _distance; }
    FilterSwitch *inactiveSwitch() const { return _inactive; }
    QString distanceText() const;
    ToastController *toasts() const { return _toasts; }
    // The back control: saves and closes.
    void goBack();
    // The reset control: asks, then resets and saves.
    void confirmReset();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_buildList();
    QWidget *_buildFailed();
    void _sync();

    QColor _accent;
    std::shared_ptr<FilterSettingsController> _controller;
    SettingsPageFrame _frame;
    FadeSwitcher *_body = nullptr;
    PillButton *_reset = nullptr;
    QPointer<FilterSaveButton> _save;
    QPointer<FilterShowMeSelector> _showMe;
    QPointer<FilterStepSlider> _distance;
    QPointer<FilterSwitch> _inactive;
    QPointer<StyledText> _distanceValue;
    QList<QPointer<FilterZemiChip>> _chips;
    ToastController *_toasts = nullptr;
    ZemiToast *_toast = nullptr;
    LifetimeGuard _lifetime;
};

} // namespace cv::ui
