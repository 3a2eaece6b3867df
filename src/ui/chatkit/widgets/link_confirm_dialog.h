#pragma once
// Every link of a message opens only after the user confirmed it: "Open
// link?" with the address shown (cut at 64 characters), then the system's
// browser.

#include <QString>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

namespace cv::ui::chat {

inline constexpr int kShownUrlLength = 64;

// The address as the dialog shows it: the first 64 characters and "…" when longer.
QString shownUrl(const QString &url);

// The dialog card; `answer(true)` for "Open", `answer(false)` for "Cancel".
QWidget *buildLinkConfirmDialog(const QString &url, const QColor &accent, std::function<void(bool)> answer);

// Asks in the modal host of `context`; on "Open" hands an http(s) address to
// the URL launcher. Anything else ends silently.
QCoro::Task<void> confirmAndLaunch(QWidget *context, QString url, QColor accent);

} // namespace cv::ui::chat
