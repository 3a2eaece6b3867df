/*
 * Steers a mascot tour over a form. Controller, focus and timer events end in _update or _rebuild,
 * which derive the current target and mood from a fresh form() snapshot instead of storing them.
 * _rebuild alone creates the scenes: first the intro, then, once its callback has set _introDone,
 * the pointer; while _transitioning is set both are dropped and the mascot is painted by the
 * director itself. A new target also scrolls the form, one frame later. A timer id of 0 means that
 * nothing is scheduled.
 */
#include "ui/identity/identity_tutorial_director.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "tutorial/tutorial_scope.h"
#include "ui/identity/identity_form_controller.h"
#include "ui/runtime/curves.h"
#include "ui/runtime/frame_scheduler.h"
#include "ui/tour/mascot/mascot.h"
#include "ui/tour/scenes/mascot_pointer.h"
#include "ui/tour/scenes/mascot_search_intro.h"
#include "ui/tour/scenes/scope_anchor.h"

namespace cv::identity {

IdentityTutorialDirector::IdentityTutorialDirector(std::shared_ptr<IdentityController> controller, QLineEdit *nameField,
                                                   QScrollArea *form, const ui::AnimationController *transition,
                                                   QColor color, tutorial::TutorialScope *scope, QWidget *parent)
    : QWidget(parent), _controller(std::move(controller)), _nameField(nameField), _form(form), _transition(transition),
      _color(std::move(color)), _scope(scope) {
    setObjectName(QStringLiteral("identityTutorialDirector"));
    // The director itself only paints the transition mascot; the form stays
    // usable beneath it and the scenes take their own input.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    _transitionMascot = new ui::Mascot({.state = ui::MascotState::thinking,
                                        .variant = 0,
                                        .color = _color,
                                        .size = kTransitionMascotSize,
                                        .flavor = std::nullopt,
                                        .eye = std::nullopt,
                                        .motion = std::nullopt,
                                        .gaze = std::nullopt,
                                        .interactive = false,
                                        .onFling = {}},
                                       this);
    _transitionMascot->hide();

    if (_controller) _formListener = _controller->addListener([this] { _update(); });
    if (_controller) connect(_controller.get(), &IdentityController::nicknameChanged, this, [this] { _update(); });
    if (_nameField) {
        _nameField->installEventFilter(this);
        // Seeds the comparison in _handleNameActivity, so the first update is measured against the
        // field's present state and not against an empty name.
        _lastName = nameField->text().trimmed();
        _hadFocus = _nameField->hasFocus();
    }
    if (_transition)
        connect(_transition, &ui::AnimationController::valueChanged, this, [this] {
            if (_transitioning) _drawTransitionFrame();
        });
    connect(&_scroll, &ui::AnimationController::valueChanged, this, [this](double value) {
        if (!_form) return;
        // The eased value picks a point between _scrollFrom and _scrollTo: from 100 to 300, an
        // eased 0.5 puts the bar at 200.
        const double t = ui::curves::easeInOutCubic().transform(value);
        _form->verticalScrollBar()->setValue(
            static_cast<int>(std::lround(_scrollFrom + (_scrollTo - _scrollFrom) * t)));
    });
    if (_scope)
        connect(_scope, &tutorial::TutorialScope::activeChanged, this, [this](bool active) {
            // The scenes are laid over the scope and not over the director, so they must be
            // removed explicitly when the tour goes inactive.
            if (!active) _clearScenes();
        });
    // Calls _rebuild directly because _update first requires the scope's overlay to be this
    // object, which is still being constructed.
    _rebuild();
}

IdentityTutorialDirector::~IdentityTutorialDirector() {
    _cancel(_nudgeTimer);
    _cancel(_settleTimer);
    _cancel(_scrollTimer);
    // The controller is shared and may outlive the director, while the listener captures a bare
    // this. The nicknameChanged connection needs no such step, since Qt drops it with the
    // receiver.
    if (_controller && _formListener) _controller->removeListener(_formListener);
    _clearScenes();
}

// A missing scope counts as off screen. Timer and intro callbacks ask this first, because the
// overlay may have changed while they were waiting.
bool IdentityTutorialDirector::_onScreen() const { return _scope && _scope->overlay() == this; }

// Takes the id by reference so that it is zeroed together with the cancel; a second call then does
// nothing.
void IdentityTutorialDirector::_cancel(TimerId &timer) {
    if (timer) Clock::instance().cancel(timer);
    timer = 0;
}

// Without a controller only nudged and nameFocused are filled in, and the other fields keep the
// defaults of IdentityTourForm.
IdentityTourForm IdentityTutorialDirector::form() const {
    IdentityTourForm form;
    form.nudged = _nudged;
    form.nameFocused = _nameField && _nameField->hasFocus();
    if (!_controller) return form;
    form.nickname = _controller->nickname();
    form.hasPhoto = !_controller->images().isEmpty();
    form.hasZemi = !_controller->selectedZemis().isEmpty();
    form.hasGender = !_controller->gender().isEmpty();
    form.hasAge = _controller->age().has_value();
    form.formValid = _controller->isFormValid();
    return form;
}

// Focus changes do not come through the controller, so they are picked up here. The event is
// passed on, and the field still handles it.
bool IdentityTutorialDirector::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _nameField && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) _update();
    return QWidget::eventFilter(watched, event);
}

// Updates that arrive off screen are dropped whole, so _lastName and _hadFocus keep their old
// values until the next update on screen.
void IdentityTutorialDirector::_update() {
    if (!_onScreen()) return;
    _handleNameActivity();
    _maybeStartPhotoNudge();
    _rebuild();
    _scrollToCoachTarget();
}

void IdentityTutorialDirector::_handleNameActivity() {
    const QString name = _controller ? _controller->nickname().trimmed() : QString();
    const bool focused = _nameField && _nameField->hasFocus();
    const NameActivity activity = nameActivity(name, focused, _lastName, _hadFocus);
    // Remembered before the early return below; otherwise the same change would be reported again
    // on the next update.
    _lastName = name;
    _hadFocus = focused;
    if (activity.cancelSettle) _cancel(_settleTimer);
    if (!activity.startSettle) return;
    // 2.5 s after the last keystroke on a complete name the pointer moves on.
    _settleTimer = Clock::instance().schedule(
        kSettleMs,
        [this] {
            _settleTimer = 0;
            // Checked again because the wait may have outlasted the situation: without focus, the
            // user has already left the field.
            if (!_onScreen() || !_nameField || !_nameField->hasFocus()) return;
            if (!tourNicknameComplete(_controller->nickname())) return;
            // Losing focus comes back through eventFilter into _update. If that has already
            // scheduled the scroll, the call below finds the same target and returns.
            _nameField->clearFocus();
            _scrollToCoachTarget();
        },
        this);
}

void IdentityTutorialDirector::_maybeStartPhotoNudge() {
    // The second argument stays true after the timer has fired, since the callback leaves the id
    // nonzero; only _cancel resets it.
    if (!shouldStartPhotoNudge(form(), _nudgeTimer != 0)) return;
    _nudgeTimer = Clock::instance().schedule(
        kPhotoNudgeMs,
        [this] {
            // Stays set: the nudge runs once per director.
            if (!_onScreen()) return;
            // The flag is part of form(), so it can change both the target and the mood, hence the
            // rebuild and scroll that follow.
            _nudged = true;
            _rebuild();
            _scrollToCoachTarget();
        },
        this);
}

// Brings the scenes in line with the flags and may be called repeatedly: an existing pointer is
// updated in place, an unfinished intro is left running.
void IdentityTutorialDirector::_rebuild() {
    if (!_scope) return;
    if (_transitioning) {
        _clearScenes();
        _drawTransitionFrame();
        return;
    }
    if (_introDone) {
        if (_intro) {
            _intro->hide();
            // The intro may be the one calling back right now.
            _intro->deleteLater();
            // Cleared at once, because deleteLater keeps the object alive until the event loop
            // runs and the QPointer would still report it.
            _intro = nullptr;
        }
        const ui::AnchorKey target = ui::scopeAnchorKey(_scope, coachTarget());
        if (!_pointer) {
            // The callback captures a guarded pointer, so it does nothing once the scope is gone.
            QPointer<tutorial::TutorialScope> scope = _scope;
            _pointer = new ui::MascotPointer(
                target, _color, mood(),
                [scope] {
                    if (scope) scope->dismiss();
                },
                true, ui::scopeAnchorKey(_scope, QStringLiteral("avatar")), _scope);
            _pointer->setGeometry(_scope->rect());
            _pointer->show();
            _pointer->raise();
        } else {
            _pointer->setTarget(target);
            _pointer->setState(mood());
            _pointer->setColor(_color);
        }
        return;
    }
    if (!_intro) {
        _intro = new ui::MascotSearchIntro(
            _color, ui::scopeAnchorKey(_scope, QStringLiteral("avatar")),
            [this] {
                // A repeated callback finds _introDone set and changes nothing.
                if (!_onScreen() || _introDone) return;
                _introDone = true;
                _rebuild();
                _scrollToCoachTarget();
            },
            _scope);
        _intro->setGeometry(_scope->rect());
        _intro->show();
        _intro->raise();
    }
}

// Leaves _introDone alone: a later _rebuild goes straight to the pointer if the intro had
// finished, and starts the intro anew if not.
void IdentityTutorialDirector::_clearScenes() {
    for (QWidget *scene : {static_cast<QWidget *>(_intro.data()), static_cast<QWidget *>(_pointer.data())}) {
        if (!scene) continue;
        scene->hide();
        // A scene may be the one calling back right now.
        scene->deleteLater();
    }
    _intro = nullptr;
    _pointer = nullptr;
}

void IdentityTutorialDirector::_scrollToCoachTarget() {
    if (!_introDone) return;
    const QString target = coachTarget();
    if (target == _lastScrolledTarget) return;
    // Recorded when the scroll is scheduled, so updates that keep the target do not pull the form
    // back after the user has scrolled by hand.
    _lastScrolledTarget = target;
    _cancel(_scrollTimer);
    // After the next frame, so the form has laid out what the change brought.
    _scrollTimer = Clock::instance().schedule(
        ui::FrameScheduler::kFrameIntervalMs,
        [this, target] {
            _scrollTimer = 0;
            if (_onScreen()) _scrollNow(target);
        },
        this);
}

void IdentityTutorialDirector::_scrollNow(const QString &target) {
    if (!_form || !_scope || !_form->widget()) return;
    QWidget *control = _scope->anchor(target);
    // Controls outside the scrolled column (the submit bar) are always in view.
    if (!control || !_form->widget()->isAncestorOf(control)) return;
    QScrollBar *bar = _form->verticalScrollBar();
    const int top = control->mapTo(_form->widget(), QPoint(0, 0)).y();
    const int room = _form->viewport()->height() - control->height();
    // Places the control 35 % down the free height. With its top at 600, a height of 40 and a
    // viewport of 440, room is 400 and wanted is 460, so it shows 140 pixels below the viewport's
    // top. A top of 100 would give -40, which the clamp below raises to the bar's minimum.
    const int wanted = static_cast<int>(std::lround(top - kScrollAlignment * room));
    _scrollFrom = bar->value();
    _scrollTo = std::clamp(wanted, bar->minimum(), bar->maximum());
    if (_scrollTo == _scrollFrom) return;
    // A value of 0 maps to _scrollFrom, the bar's present position, so restarting during an
    // earlier scroll causes no jump.
    _scroll.setValue(0.0);
    _scroll.forward(0.0);
}

void IdentityTutorialDirector::setColor(const QColor &color) {
    if (color == _color) return;
    _color = color;
    if (_pointer) _pointer->setColor(color);
    if (_transitioning) _drawTransitionFrame();
}

void IdentityTutorialDirector::setTransitioning(bool transitioning) {
    if (transitioning == _transitioning) return;
    _transitioning = transitioning;
    // A wait begun before the switch must not clear the focus or nudge in the middle of the
    // transition.
    _cancel(_settleTimer);
    _cancel(_nudgeTimer);
    _rebuild();
}

TransitionMascotPose IdentityTutorialDirector::transitionPose() const {
    std::optional<QPointF> avatar;
    if (_scope) {
        if (QWidget *control = _scope->anchor(QStringLiteral("avatar")); control && control->isVisible()) {
            // Both positions go through the window, because mapTo needs an ancestor and the
            // director need not be one of the avatar. An avatar at (300, 200) with the director at
            // (0, 40) gives (300, 160). A missing or hidden avatar leaves the optional empty.
            const QPoint topLeft = control->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0));
            avatar = QRectF(QPointF(topLeft), QSizeF(control->size())).center();
        }
    }
    const double v = _transition ? _transition->value() : 0.0;
    return transitionMascotPose(v, avatar, QSizeF(size()));
}

void IdentityTutorialDirector::_drawTransitionFrame() {
    const TransitionMascotPose pose = transitionPose();
    if (pose.visible()) {
        ui::MascotParams params = _transitionMascot->params();
        params.color = _color;
        params.gaze = pose.gaze;
        _transitionMascot->setParams(params);
    }
    // Requested even when the pose is not visible, so that the last painted frame is erased.
    update();
}

void IdentityTutorialDirector::paintEvent(QPaintEvent *) {
    if (!_transitioning) return;
    const TransitionMascotPose pose = transitionPose();
    if (!pose.visible()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::min(pose.opacity, 1.0));
    // QPainter applies the last transform to the drawing first: the frame is shifted by -60 to
    // centre it on the origin, then scaled and turned about that centre, and only then moved to
    // the pose. Another order would swing it around its corner.
    painter.translate(pose.position);
    painter.rotate(pose.rotation * 180.0 / std::numbers::pi);
    painter.scale(pose.scale, pose.scale);
    const double half = kTransitionMascotSize / 2;
    painter.translate(-half, -half);
    // The mascot view stays hidden: its frame is drawn here, turned and scaled.
    _transitionMascot->paintFrame(painter);
}

} // namespace cv::identity
