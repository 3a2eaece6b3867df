#pragma once
// Every link of a message opens only after the user confirmed it: "Open
// link?" with the address shown (its scheme and host whole, the rest cut at
// 64 characters in all) and a warning when user information before the host
// disguises it, then the system's browser.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace cv::ui::chat {

inline constexpr int kShownUrlLength = 64;

// The address as the dialog shows it: for http(s), the scheme and the host
// (ASCII form) and port in full, without user information, then the rest of
// the address up to 64 characters in all and "…" when longer; any other text
// cut the same way.
QString shownUrl(const QString &url);

// The warning shown for an address with user information before its host
// ("https://bank.example@evil.example/" opens evil.example); nothing otherwise.
std::optional<QString> hiddenHostWarning(const QString &url);

// The dialog card; `answer(true)` for "Open", `answer(false)` for "Cancel".
QWidget *buildLinkConfirmDialog(const QString &url, const QColor &accent, std::function<void(bool)> answer);

// Asks in the modal host of `context`; on "Open" hands an http(s) address to
// the URL launcher. Anything else ends silently.
QCoro::Task<void> confirmAndLaunch(QWidget *context, QString url, QColor accent);

} // namespace cv::ui::chat
