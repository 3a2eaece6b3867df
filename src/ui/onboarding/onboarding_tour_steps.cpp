/*
 * Turns the director's two flags into one stage and supplies the mascot's lines, holding no state
 * of its own.
 */
#include "ui/onboarding/onboarding_tour_steps.h"

namespace cv::ui {

// `coaching` is tested first because the director leaves `shown` set: (true, true) must give the
// coach, while (true, false) gives the entrance.
OnboardingTourStage onboardingTourStage(bool shown, bool coaching) {
    if (coaching) return OnboardingTourStage::coach;
    return shown ? OnboardingTourStage::entrance : OnboardingTourStage::waiting;
}

std::vector<MascotCoachStep> onboardingCoachSteps(AnchorKey createIdentity) {
    return {
        {.targetKey = nullptr,
         .state = MascotState::happy,
         .wiggle = true,
         .title = QStringLiteral("Hey, I'm Tuli"),
         .text = QStringLiteral("Let me show you how Corvantis works. It only takes a minute.")},
        {.targetKey = std::move(createIdentity),
         .state = MascotState::talking,
         .wiggle = false,
         .title = QStringLiteral("Your identity"),
         .text = QStringLiteral("Choose a name and a color. That's how you'll appear to everyone on Corvantis.")},
    };
}

} // namespace cv::ui
