#pragma once
// The gate of the guided tour, held in memory for the whole process: whether
// the tour runs and which of its parts were already shown in this tour.
// Nothing of it is stored; every account of the process shares it.

#include <QSet>
#include <QString>

namespace cv::tutorial {

inline constexpr const char *kOnboarding = "onboarding";
inline constexpr const char *kIdentity = "identity";
// The dashboard's part of the tour bears the id of the roulette.
inline constexpr const char *kDashboard = "roulette";
inline constexpr const char *kSafespace = "safespace";
inline constexpr const char *kSwipe = "swipe";

// The account preference written once the onboarding part of the tour was
// shown (completed or skipped); without it the onboarding opens the tour.
inline constexpr const char *kTourSeenKey = "mascot_tour_seen";

class Tutorial {
public:
    static bool tourActive();
    // Only the onboarding director starts the tour.
    static void setTourActive(bool active);
    // True while the tour runs and `id` was not shown in it yet.
    static bool shouldShow(const QString &id);
    static void complete(const QString &id);
    // Stops the tour and forgets what was shown, so a new tour shows every part.
    static void end();

private:
    static bool &_active();
    static QSet<QString> &_completed();
};

} // namespace cv::tutorial
