#pragma once
// The handle the tour scenes use to find a marked control: the anchor key of
// a tutorial scope. Its widget may be null (not laid out yet, or gone).

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <memory>
#include <optional>

#include "tutorial/tutorial_scope.h"

namespace cv::ui {

using AnchorKey = std::shared_ptr<tutorial::TutorialAnchorKey>;

// The box of the control behind `key` in `view`'s coordinates; none when the
// key, its control or the view is missing, or the control is not on screen.
std::optional<QRectF> anchorRectIn(const AnchorKey &key, const QWidget *view);

} // namespace cv::ui
