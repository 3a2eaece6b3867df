#pragma once
// The onboarding part of the guided tour, laid over the onboarding screen by
// its tutorial scope: 2 s after it opens the mascot makes its entrance where
// the orbit stood, introduces itself and points at "CREATE IDENTITY". Its end
// (complete or skipped) starts the tour for the following screens.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "ui/onboarding/onboarding_tour_steps.h"
#include "ui/tour/mascot/mascot_look.h"
#include "ui/tour/scenes/mascot_coach_overlay.h"
#include "ui/tour/scenes/mascot_entrance_animation.h"
#include "util/clock.h"

namespace cv::tutorial {
class TutorialScope;
}

namespace cv::ui {

struct OnboardingTourLook {
    // The palette's gradient start and end, and its icon glyph.
    QColor color;
    QColor secondaryColor;
    QString icon;
    MascotEntrance entrance = MascotEntrance::rise;
};

struct OnboardingTourHooks {
    // True while the mascot stands in the orbit's place.
    std::function<void(bool hidden)> setIllustrationHidden;
    // Writes "mascot_tour_seen"; started, never awaited.
    std::function<void()> markTourSeen;
    // The screen's end of the tour part: cover and open the identity screen.
    std::function<void()> onComplete;
};

class OnboardingTutorialDirector : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kStartDelayMs = 2000;

    OnboardingTutorialDirector(OnboardingTourLook look, OnboardingTourHooks hooks, tutorial::TutorialScope *scope,
                               QWidget *parent = nullptr);
    ~OnboardingTutorialDirector() override;

    OnboardingTourStage stage() const { return onboardingTourStage(_shown, _coaching); }
    MascotEntrance entrance() const { return _look.entrance; }
    MascotEntranceAnimation *entranceScene() const { return _entrance; }
    MascotCoachOverlay *coach() const { return _coach; }

private:
    bool _onScreen() const;
    void _rebuild();
    void _finish(bool completed);
    void _clearScenes();

    OnboardingTourLook _look;
    OnboardingTourHooks _hooks;
    QPointer<tutorial::TutorialScope> _scope;
    bool _shown = false;
    bool _coaching = false;
    bool _finished = false;
    TimerId _startTimer = 0;
    QPointer<MascotEntranceAnimation> _entrance;
    QPointer<MascotCoachOverlay> _coach;
};

} // namespace cv::ui
