#pragma once
// The identity part of the guided tour, laid over the identity screen by its
// tutorial scope: the mascot flies in and says its lines, then points at the
// form field by field as the form fills, and spins away into the implosion
// once the identity is created.

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "ui/identity/identity_tour_rules.h"
#include "ui/runtime/animation_controller.h"
#include "ui/tour/scenes/mascot_pointer.h"
#include "ui/tour/scenes/mascot_search_intro.h"
#include "util/clock.h"

class QLineEdit;
class QScrollArea;

namespace cv::tutorial {
class TutorialScope;
}

namespace cv::ui {
class Mascot;
} // namespace cv::ui

namespace cv::identity {

class IdentityController;

class IdentityTutorialDirector : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSettleMs = 2500;
    static constexpr qint64 kPhotoNudgeMs = 6000;
    static constexpr qint64 kScrollMs = 450;
    static constexpr double kScrollAlignment = 0.35;
    static constexpr double kTransitionMascotSize = 120;

    // `transition`: the screen's run into the dashboard (0..1); `form`: the
    // scrolled column holding the fields.
    IdentityTutorialDirector(std::shared_ptr<IdentityController> controller, QLineEdit *nameField, QScrollArea *form,
                             const ui::AnimationController *transition, QColor color, tutorial::TutorialScope *scope,
                             QWidget *parent = nullptr);
    ~IdentityTutorialDirector() override;

    void setColor(const QColor &color);
    // The screen started its transition to the dashboard.
    void setTransitioning(bool transitioning);

    IdentityTourForm form() const;
    QString coachTarget() const { return identityCoachTarget(form()); }
    ui::MascotState mood() const { return identityTourMood(form()); }
    bool introDone() const { return _introDone; }
    bool nudged() const { return _nudged; }
    ui::MascotSearchIntro *intro() const { return _intro; }
    ui::MascotPointer *pointer() const { return _pointer; }
    // The mascot spinning into the implosion (drawn while the screen transitions).
    ui::Mascot *transitionMascot() const { return _transitionMascot; }
    TransitionMascotPose transitionPose() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool _onScreen() const;
    void _update();
    void _handleNameActivity();
    void _maybeStartPhotoNudge();
    void _rebuild();
    void _scrollToCoachTarget();
    void _scrollNow(const QString &target);
    void _clearScenes();
    void _drawTransitionFrame();
    void _cancel(TimerId &timer);

    std::shared_ptr<IdentityController> _controller;
    // Held as a widget: its focus-out may arrive while it is being destroyed.
    QPointer<QWidget> _nameField;
    QPointer<QScrollArea> _form;
    QPointer<const ui::AnimationController> _transition;
    QColor _color;
    QPointer<tutorial::TutorialScope> _scope;
    bool _transitioning = false;

    bool _introDone = false;
    bool _nudged = false;
    QString _lastScrolledTarget;
    QString _lastName;
    bool _hadFocus = false;
    TimerId _nudgeTimer = 0;
    TimerId _settleTimer = 0;
    TimerId _scrollTimer = 0;
    quint64 _formListener = 0;

    QPointer<ui::MascotSearchIntro> _intro;
    QPointer<ui::MascotPointer> _pointer;
    ui::Mascot *_transitionMascot = nullptr;
    ui::AnimationController _scroll{kScrollMs, this};
    int _scrollFrom = 0;
    int _scrollTo = 0;
};

} // namespace cv::identity
