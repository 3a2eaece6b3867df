/*
 * Draws a one-line message bar with an optional action on its right and hands it to the
 * SnackbarHost found for a widget. The bar reaches that host again through its parent to dismiss
 * itself, so it has to be a direct child of the host.
 */
#include "ui/core/ui/app_snackbar.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include "ui/core/themes/app_styles.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/snackbar_host.h"

namespace cv::ui {

AppSnackbar::AppSnackbar(const QString &message, bool isError, std::optional<QString> actionLabel,
                         std::function<void()> onAction, QWidget *parent)
    : QWidget(parent), _message(message),
      // The red accent for errors; otherwise a translucent white fill.
      _background(isError ? argb(0xFFFF5252) : whiteAt(0.10)), _actionLabel(std::move(actionLabel)),
      _onAction(std::move(onAction)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

bool AppSnackbar::show(QWidget *context, const QString &message, bool isError, std::optional<QString> actionLabel,
                       std::function<void()> onAction) {
    // Without a host nothing is created, and false tells the caller that the message was not
    // shown.
    auto *host = SnackbarHost::of(context);
    if (!host) return false;
    // Any label, even an empty one, counts as an action and replaces the display time with
    // nullopt.
    const bool persistent = actionLabel.has_value();
    host->show(new AppSnackbar(message, isError, std::move(actionLabel), std::move(onAction)),
               persistent ? std::nullopt : std::optional<qint64>(SnackbarHost::kDisplayMs));
    return true;
}

QSize AppSnackbar::sizeHint() const { return QSize(480, 48); }

QRectF AppSnackbar::actionRect() const {
    if (!_actionLabel) return QRectF();
    // Must use the same font as paintEvent(), or the label would not fit its area. A label 60 px
    // wide gives an 84 px area, which starts at 388 in a 480 px bar.
    const double width = QFontMetricsF(Fonts::text(14, QFont::Bold)).horizontalAdvance(*_actionLabel) + 24;
    return QRectF(this->width() - width - 8, 0, width, height());
}

void AppSnackbar::takeAction() {
    // Copied first because dismissing may delete this bar; after that only the local copy is used.
    auto action = _onAction;
    if (auto *host = qobject_cast<SnackbarHost *>(parentWidget())) host->dismissCurrent();
    if (action) action();
}

void AppSnackbar::mouseReleaseEvent(QMouseEvent *event) {
    if (_actionLabel && actionRect().contains(event->position())) {
        takeAction();
        return;
    }
    // A release anywhere outside the action just dismisses the bar, without running the action.
    if (auto *host = qobject_cast<SnackbarHost *>(parentWidget())) host->dismissCurrent();
}

void AppSnackbar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_background);
    painter.drawRoundedRect(rect(), AppRadius::md, AppRadius::md);
    const QRectF action = actionRect();
    painter.setFont(Fonts::text(14, QFont::Bold));
    painter.setPen(Qt::white);
    // The message ends where the action begins, or 16 px before the right edge when there is none.
    const double textRight = _actionLabel ? action.left() : width() - 16;
    painter.drawText(QRectF(16, 0, textRight - 16, height()), Qt::AlignVCenter | Qt::AlignLeft, _message);
    if (_actionLabel) painter.drawText(action, Qt::AlignCenter, *_actionLabel);
}

} // namespace cv::ui
