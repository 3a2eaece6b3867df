#pragma once
// Replays the guided tour from its start, for the debug console and the
// mascot lab: the tour's gate is reset, its "seen" note removed, and an
// onboarding page that opens the tour at once is pushed on the app's
// navigator.

namespace cv {

void replayOnboardingTour();

} // namespace cv
