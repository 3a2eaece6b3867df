#pragma once
// The settings hub: the match filters, blocked users, accounts and linked
// devices (each opened with the settings transition and this screen's
// accent), the three legal pages in the browser, and the deletion of the
// account. The header holds the back control and the sign-out.

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "ui/runtime/animation_controller.h"
#include "ui/settings/settings_controller.h"
#include "util/lifetime_guard.h"

namespace cv::settings {

class FadeSlide;
class SettingsRow;

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kEntranceMs = 360;
    // Asks whether to delete (the opener's dialog in tests).
    using ConfirmDelete = std::function<QCoro::Task<bool>(QWidget *context)>;

    SettingsScreen(QColor accentColor, std::function<void()> onLogout, SettingsPorts ports,
                   ConfirmDelete confirmDelete = {}, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    const QColor &accentColor() const { return _accent; }
    SettingsController &controller() { return *_controller; }
    // The row labelled `label`, or nullptr.
    SettingsRow *row(const QString &label) const;
    QWidget *logoutButton() const { return _logout; }
    const std::vector<FadeSlide *> &blocks() const { return _blocks; }

    QCoro::Task<void> deleteAccount();

private:
    void _open(const QString &route);
    void _applyEntrance(double value);

    std::shared_ptr<SettingsController> _controller;
    QColor _accent;
    std::function<void()> _onLogout;
    ConfirmDelete _confirmDelete;
    QWidget *_logout = nullptr;
    std::vector<SettingsRow *> _rows;
    // The blocks with their entrance slot.
    std::vector<FadeSlide *> _blocks;
    std::vector<int> _slots;
    ui::AnimationController _entrance{kEntranceMs, this};
    LifetimeGuard _lifetime;
};

// "Delete account?" in the plain confirmation look.
QCoro::Task<bool> showDeleteAccountDialog(QWidget *context);

} // namespace cv::settings
