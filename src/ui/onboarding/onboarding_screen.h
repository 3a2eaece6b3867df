#pragma once
// The page of "/onboarding": the home of a signed-in user without an
// identity. The logo with "SAFE" and the settings gear, the orbit with the
// time-of-day welcome, and "CREATE IDENTITY", which opens the identity screen
// over it. The token it is built with is kept and never read.

#include <QWidget>
#include <functional>
#include <memory>

#include "ui/auth/shell_widgets.h"
#include "ui/onboarding/onboarding_controller.h"
#include "util/clock.h"
#include "util/lifetime_guard.h"

namespace cv::tutorial {
class TutorialScope;
}

namespace cv::ui {

class FadeSwitcher;
class OrbitStage;
class OrbitThemeIcon;
class TimeOfDayBuilder;

class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    // `confirmExit` asks before signing out (the exit confirmation).
    using ConfirmExit = std::function<QCoro::Task<bool>(QWidget *context)>;
    static constexpr qint64 kCoverMs = 600;

    // `forceTour` opens the guided tour at once; otherwise five taps on the
    // orbit open it.
    OnboardingScreen(ShellServices services, QString token, ConfirmExit confirmExit = {}, bool forceTour = false,
                     QWidget *parent = nullptr);
    ~OnboardingScreen() override;

    const QString &token() const { return _token; }
    OnboardingController &controller() { return *_controller; }
    GradientButton *startButton() const { return _start; }
    QWidget *safeButton() const { return _safe; }
    QWidget *settingsButton() const { return _settings; }
    QWidget *orbit() const { return _orbitBox; }
    tutorial::TutorialScope *tutorialScope() const { return _scope; }
    // The entrance the next tour opens with (the last one taken while open).
    MascotEntrance entrance() const { return _entrance; }
    bool illustrationHidden() const { return _illustrationHidden; }
    bool covered() const;

    // The gear's sign-out: asks, then signs out when confirmed.
    QCoro::Task<void> confirmAndLogout();
    // The gear opens the settings (in white, with the sign-out above) instead
    // of signing out directly.
    using OpenSettings = std::function<void(QWidget *from, const QColor &accent, std::function<void()> logout)>;
    void setOpenSettings(OpenSettings openSettings) { _openSettings = std::move(openSettings); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _applyPalette();
    QWidget *_buildDirector(tutorial::TutorialScope *scope);
    void _setIllustrationHidden(bool hidden);
    void _onTourComplete();

    std::shared_ptr<OnboardingController> _controller;
    QString _token;
    ConfirmExit _confirmExit;
    OpenSettings _openSettings;
    TimeOfDayBuilder *_palette;
    tutorial::TutorialScope *_scope;
    FadeSwitcher *_welcome;
    QWidget *_orbitBox;
    OrbitStage *_orbit;
    OrbitThemeIcon *_icon;
    GradientButton *_start;
    QWidget *_safe;
    QWidget *_settings;
    QWidget *_content;
    QWidget *_cover;
    TimerId _coverTimer = 0;
    MascotEntrance _entrance = MascotEntrance::rise;
    bool _illustrationHidden = false;
    LifetimeGuard _lifetime;
};

} // namespace cv::ui
