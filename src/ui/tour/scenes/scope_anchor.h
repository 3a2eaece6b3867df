#pragma once
// The key of a scope's anchor with its control looked up now, so a scene
// handed the key finds the control (or null when the screen has none).

#include <QString>

#include "tutorial/tutorial_scope.h"
#include "ui/tour/scenes/anchor_key.h"

namespace cv::ui {

AnchorKey scopeAnchorKey(tutorial::TutorialScope *scope, const QString &id);

} // namespace cv::ui
