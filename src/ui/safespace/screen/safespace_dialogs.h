#pragma once
// The two questions of the Safespace list: liking someone back ("Zemi
// back?") and removing a match ("Remove match?"), on the kit's confirmation
// in its plain layout. Both answer false for "Cancel" and for every other
// way of closing.

#include <QColor>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "ui/kit/confirm_dialogs.h"

namespace cv::safespace {

ui::ConfirmDialogLook likeBackQuestion(const QString &nickname, const QColor &accent);
ui::ConfirmDialogLook removeMatchQuestion(const QString &displayName);

// Shown on the window's modal host, owned by `context`'s page.
QCoro::Task<bool> askSafespaceQuestion(QWidget *context, ui::ConfirmDialogLook question);

} // namespace cv::safespace
