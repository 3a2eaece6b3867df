#pragma once
// The home screen of a signed-in user with an active identity: the time the
// identity has left, the identity itself, its ghost and location state, and
// the ways onward. It leaves for the expired screen when the countdown ends
// and warns once five minutes before.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "domain/models/identity.h"
#include "ui/dashboard/dashboard_controller.h"
#include "util/lifetime_guard.h"

namespace cv::ui {
class AtmosphereBackground;
class ToastController;
class ZemiToast;
} // namespace cv::ui

namespace cv::tutorial {
class TutorialScope;
}

namespace cv::dashboard {

class DashboardIdentityModule;
class DashboardStatusBadge;
class DashboardTopBar;
class TapArea;

// The screens the dashboard opens that belong to other parts of the
// application; an empty one does nothing.
struct DashboardScreenPorts {
    DashboardPorts controller;
    // The settings screen in the accent, with the logout confirmation to offer.
    std::function<void(QWidget *from, const QColor &accent, std::function<void()> logout)> openSettings;
    // The edit screen; completes with the saved identity, or none.
    std::function<QCoro::Task<std::optional<Identity>>(QWidget *from, Identity identity)> openEdit;
    std::function<void(QWidget *from, const QColor &accent)> openPurge;
    std::function<void(QWidget *from, const Identity &identity)> openRoulette;
    // The exit confirmation; true when confirmed.
    std::function<QCoro::Task<bool>(QWidget *from)> confirmExit;
};

class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kNoticeMs = 4200;
    static constexpr int kColumnMaxWidth = 560;
    static constexpr qint64 kWarningMs = 12'000;
    static constexpr const char *kArrivalNotice = "You already had an active identity, so we opened it for you.";
    static constexpr const char *kWarningText = "YOUR IDENTITY EXPIRES IN 5 MINUTES.";

    DashboardScreen(Identity identity, std::optional<QString> notice, DashboardScreenPorts ports,
                    QWidget *parent = nullptr);
    ~DashboardScreen() override;

    DashboardController *controller() const { return _controller.get(); }
    QColor accentColor() const;
    QString toastMessage() const;
    DashboardTopBar *topBar() const { return _topBar; }
    DashboardIdentityModule *identityModule() const { return _module; }
    DashboardStatusBadge *ghostBadge() const { return _ghost; }
    DashboardStatusBadge *locationBadge() const { return _location; }
    tutorial::TutorialScope *tutorialScope() const { return _scope; }

    // The logout offered by the settings screen: confirm, then sign out.
    void requestLogout();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _onUpdate();
    void _rebuild();
    void _showArrivalNotice();
    void _showExpiryWarning();
    void _leaveForExpiredScreen();
    void _layoutOverlays();
    QWidget *_buildActions(QWidget *parent);
    QCoro::Task<void> _runEdit();
    QCoro::Task<void> _runLogout();

    DashboardScreenPorts _ports;
    std::shared_ptr<DashboardController> _controller;
    bool _leaving = false;
    ui::AtmosphereBackground *_background = nullptr;
    tutorial::TutorialScope *_scope = nullptr;
    DashboardTopBar *_topBar = nullptr;
    DashboardIdentityModule *_module = nullptr;
    DashboardStatusBadge *_ghost = nullptr;
    DashboardStatusBadge *_location = nullptr;
    TapArea *_roulette = nullptr;
    TapArea *_chats = nullptr;
    TapArea *_purge = nullptr;
    ui::ZemiToast *_toast = nullptr;
    ui::ToastController *_toasts = nullptr;
    LifetimeGuard _lifetime;
};

} // namespace cv::dashboard
