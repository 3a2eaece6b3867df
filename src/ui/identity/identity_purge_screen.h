#pragma once
// The purge page: the user holds the burning control for 1667 ms, the
// identity is deleted on the server and, once that succeeded, the orbit
// collapses for 1400 ms into the onboarding. Releasing early cancels; a
// failed delete shows an error and lets the user hold again.

#include <QWidget>
#include <memory>

#include "ui/identity/identity_end_painters.h"
#include "ui/identity/identity_purge_controller.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/painter_view.h"
#include "util/clock.h"

class QGraphicsOpacityEffect;

namespace cv::ui {
class AtmosphereBackground;
class ToastController;
class ZemiToast;
} // namespace cv::ui

namespace cv::identity {

class IdentityPurgeHoldButton;

class IdentityPurgeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kOrbitMs = 8000;
    static constexpr qint64 kPulseMs = 2000;
    static constexpr qint64 kInstabilityMs = 700;
    static constexpr qint64 kTransitionMs = 1400;
    static constexpr qint64 kHoldMs = 1667;
    static constexpr qint64 kPauseMs = 350;
    static constexpr qint64 kContentFadeMs = 220;
    static constexpr qint64 kToastMs = 3200;
    static constexpr int kColumnMaxWidth = 560;

    IdentityPurgeScreen(QColor accentColor, IdentityEndPorts ports, QWidget *parent = nullptr);
    ~IdentityPurgeScreen() override;

    IdentityPurgeController *controller() const { return _controller.get(); }
    IdentityPurgeHoldButton *holdButton() const { return _hold; }
    QColor accentColor() const { return _accent; }
    bool holdCompleted() const { return _holdCompleted; }
    bool isCollapsing() const { return _collapsing; }
    double holdValue() const { return _holdController.value(); }
    // The big line under the orbit for the state shown now.
    QString coreText() const;
    QString toastMessage() const;

    // What the frames read.
    double orbitValue() const { return _orbitController.value(); }
    double pulseValue() const { return _pulseController.value(); }
    double instabilityValue() const { return _instabilityController.value(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _onControllerChanged();
    void _onHoldTick(double value);
    void _onHoldCompleted();
    QCoro::Task<void> _runPurge();
    void _redraw();

    QColor _accent;
    std::shared_ptr<IdentityPurgeController> _controller;
    ui::AnimationController _orbitController{kOrbitMs, this};
    ui::AnimationController _pulseController{kPulseMs, this};
    ui::AnimationController _instabilityController{kInstabilityMs, this};
    ui::AnimationController _transitionController{kTransitionMs, this};
    ui::AnimationController _holdController{kHoldMs, this};
    ui::AnimationController _contentFade{kContentFadeMs, this};
    bool _collapsing = false;
    bool _holdCompleted = false;
    int _lastHapticStep = 0;
    TimerId _pause = 0;

    ui::AtmosphereBackground *_background = nullptr;
    QWidget *_content = nullptr;
    QGraphicsOpacityEffect *_contentOpacity = nullptr;
    QWidget *_core = nullptr;
    QWidget *_coreText = nullptr;
    IdentityPurgeHoldButton *_hold = nullptr;
    ui::PainterView<PurgeCollapsePainter> *_collapse = nullptr;
    ui::ZemiToast *_toast = nullptr;
    ui::ToastController *_toasts = nullptr;
    LifetimeGuard _lifetime;
};

// The burning control: a press held for the platform's long-press time
// starts the hold, the release ends it. Once the hold completed it takes no
// presses.
class IdentityPurgeHoldButton : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kLongPressMs = 500;
    explicit IdentityPurgeHoldButton(const IdentityPurgeScreen *screen, QWidget *parent = nullptr);
    ~IdentityPurgeHoldButton() override;
    // The round control the press lands on, in this widget's coordinates.
    QRect pressArea() const;
    QSize sizeHint() const override { return {240, 200}; }

signals:
    void longPressStarted();
    void longPressEnded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _cancelPress();
    const IdentityPurgeScreen *_screen;
    TimerId _pressTimer = 0;
    bool _holding = false;
};

} // namespace cv::identity
