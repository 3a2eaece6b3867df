/*
 * Runs a one-way sequence: a delayed start, the mascot's entrance, its coach steps, then the end
 * of this tour part through the hooks. The timer and the entrance's callback each set a flag and
 * call `_rebuild()`, which derives the stage from the flags and creates the scene it lacks. The
 * scenes are children of the scope, not of the director, so the director takes them down itself
 * when the scope turns inactive or it is destroyed.
 */
#include "ui/onboarding/onboarding_tutorial_director.h"

#include "tutorial/tutorial.h"
#include "tutorial/tutorial_scope.h"
#include "ui/tour/scenes/mascot_coach_overlay.h"
#include "ui/tour/scenes/mascot_entrance_animation.h"
#include "ui/tour/scenes/scope_anchor.h"

namespace cv::ui {

OnboardingTutorialDirector::OnboardingTutorialDirector(OnboardingTourLook look, OnboardingTourHooks hooks,
                                                       tutorial::TutorialScope *scope, QWidget *parent)
    : QWidget(parent), _look(std::move(look)), _hooks(std::move(hooks)), _scope(scope) {
    setObjectName(QStringLiteral("onboardingTutorialDirector"));
    // The scenes lie beside the director in the scope and take their own input.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _startTimer = Clock::instance().schedule(
        kStartDelayMs,
        [this] {
            // Zeroed first, so the destructor does not cancel a timer that has already fired.
            _startTimer = 0;
            if (!_onScreen()) return;
            if (_hooks.setIllustrationHidden) _hooks.setIllustrationHidden(true);
            _shown = true;
            _rebuild();
        },
        this);
    if (_scope)
        connect(_scope, &tutorial::TutorialScope::activeChanged, this, [this](bool active) {
            if (!active) _clearScenes();
        });
}

OnboardingTutorialDirector::~OnboardingTutorialDirector() {
    if (_startTimer) Clock::instance().cancel(_startTimer);
    _clearScenes();
}

// `_scope` is a QPointer, so a destroyed scope reads as null and counts as off screen.
bool OnboardingTutorialDirector::_onScreen() const { return _scope && _scope->overlay() == this; }

void OnboardingTutorialDirector::_rebuild() {
    if (!_scope || _finished) return;
    switch (stage()) {
    case OnboardingTourStage::waiting:
        return;
    case OnboardingTourStage::entrance:
        // A repeated call leaves the running scene alone instead of stacking a second one.
        if (_entrance) return;
        _entrance = new MascotEntranceAnimation(
            _look.entrance, _look.color, _look.secondaryColor, _look.icon,
            scopeAnchorKey(_scope, QStringLiteral("orbit")),
            [this] {
                if (!_onScreen() || _coaching) return;
                _coaching = true;
                _rebuild();
            },
            _scope);
        _entrance->setGeometry(_scope->rect());
        _entrance->show();
        _entrance->raise();
        return;
    case OnboardingTourStage::coach:
        if (_coach) return;
        if (_entrance) {
            _entrance->hide();
            // The entrance may be the one calling back right now.
            _entrance->deleteLater();
            _entrance = nullptr;
        }
        _coach = new MascotCoachOverlay(
            onboardingCoachSteps(scopeAnchorKey(_scope, QStringLiteral("createIdentity"))), _look.color,
            scopeAnchorKey(_scope, QStringLiteral("orbit")), [this] { _finish(true); }, [this] { _finish(false); },
            false, _scope);
        _coach->setGeometry(_scope->rect());
        _coach->show();
        _coach->raise();
        return;
    }
}

void OnboardingTutorialDirector::_finish(bool completed) {
    // Once, however many taps reach the coach before it is gone.
    if (_finished || !_onScreen()) return;
    // Set before the hooks and dismiss() run, so a call that leads back here stops at the guard.
    _finished = true;
    if (_hooks.markTourSeen) _hooks.markTourSeen();
    // Applies to a skipped tour too; only `onComplete` below depends on `completed`.
    tutorial::Tutorial::setTourActive(true);
    if (_hooks.setIllustrationHidden) _hooks.setIllustrationHidden(false);
    // The hooks outlive this director: dismissing it deletes it later.
    const std::function<void()> onComplete = _hooks.onComplete;
    _scope->dismiss();
    if (completed && onComplete) onComplete();
}

// Deletion is deferred because a scene's own callback may still be running. Clearing the pointers
// makes a second call do nothing.
void OnboardingTutorialDirector::_clearScenes() {
    for (QWidget *scene : {static_cast<QWidget *>(_entrance.data()), static_cast<QWidget *>(_coach.data())}) {
        if (!scene) continue;
        scene->hide();
        scene->deleteLater();
    }
    _entrance = nullptr;
    _coach = nullptr;
}

} // namespace cv::ui
