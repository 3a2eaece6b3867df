#pragma once
// The question asked before deleting one message that may be deleted for
// everyone: "Cancel", "For me" (accent) and "For everyone" (red).

#include <QColor>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

namespace cv::ui {

enum class DeleteChoice { cancel, forMe, forEveryone };

// The dialog card; `answer` runs with the button pressed. Without
// `forEveryoneAllowed` the red button is left out.
QWidget *buildDeleteMessageDialog(QColor accent, bool forEveryoneAllowed, std::function<void(DeleteChoice)> answer);

// Shows the dialog over the window of `context` (owned by its page); cancel
// when dismissed in any other way or when there is no modal host.
QCoro::Task<DeleteChoice> showDeleteMessageDialog(QWidget *context, QColor accent, bool forEveryoneAllowed = true);

} // namespace cv::ui
