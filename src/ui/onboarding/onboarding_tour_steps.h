#pragma once
// The onboarding part of the tour: its stages and the two coach steps the
// mascot says before the identity screen opens.

#include <vector>

#include "ui/tour/scenes/mascot_coach_overlay.h"

namespace cv::ui {

enum class OnboardingTourStage { waiting, entrance, coach };

// `shown`: the start delay ran out; `coaching`: the entrance has ended.
OnboardingTourStage onboardingTourStage(bool shown, bool coaching);

// Step 1 introduces the mascot, step 2 points at `createIdentity`.
std::vector<MascotCoachStep> onboardingCoachSteps(AnchorKey createIdentity);

} // namespace cv::ui
