#pragma once
// The dashboard part of the tour: its stages and the four coach steps that
// present the roulette, the chats, the purge and the Safespace.

#include <QString>
#include <functional>
#include <vector>

#include "ui/tour/scenes/mascot_coach_overlay.h"

namespace cv::dashboard {

enum class DashboardTourStage { arrival, coach, farewell };

DashboardTourStage dashboardTourStage(bool coaching, bool farewell);

// `keyFor` answers the key of an anchor id of the dashboard's scope.
std::vector<ui::MascotCoachStep> dashboardCoachSteps(const std::function<ui::AnchorKey(const QString &)> &keyFor);

} // namespace cv::dashboard
