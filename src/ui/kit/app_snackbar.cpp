/*
 * Paints a message bar with an optional action label and sizes it to the wrapped message. The
 * static show hands a new bar to the window's SnackbarHost, and clicks go back to that host to
 * dismiss it. Measuring, painting and hit testing share the same rectangle helpers, so padding
 * changes belong there.
 */
#include "ui/kit/app_snackbar.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "ui/kit/themes/app_styles.h"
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
    auto *host = SnackbarHost::of(context);
    if (!host) return false;
    // A bar with an action is given no display time, so the host does not time it out.
    const bool persistent = actionLabel.has_value();
    host->show(new AppSnackbar(message, isError, std::move(actionLabel), std::move(onAction)),
               persistent ? std::nullopt : std::optional<qint64>(SnackbarHost::kDisplayMs));
    return true;
}

namespace {
constexpr int kMinHeight = 48;
constexpr double kPadX = 16, kPadY = 14;
QFont messageFont() { return Fonts::text(14, QFont::Bold); }
constexpr int kTextFlags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap;
} // namespace

QSize AppSnackbar::sizeHint() const { return QSize(480, heightForWidth(480)); }

double AppSnackbar::_actionWidth() const {
    // The extra 24 pixels leave 12 on each side of the centred label.
    return _actionLabel ? QFontMetricsF(messageFont()).horizontalAdvance(*_actionLabel) + 24 : 0;
}

QRectF AppSnackbar::_messageRect(double width, double height) const {
    // At width 480, a 60-pixel label makes the action 84 wide, so the message ends at 388 and is
    // 372 wide; without an action it is 448 wide.
    const double right = _actionLabel ? width - _actionWidth() - 8 : width - kPadX;
    return QRectF(kPadX, kPadY, std::max(1.0, right - kPadX), std::max(0.0, height - 2 * kPadY));
}

int AppSnackbar::heightForWidth(int width) const {
    const QRectF text = _messageRect(width, 0);
    // The huge height lets every wrapped line count. A 17-pixel line needs 17 + 28 = 45 and is
    // raised to 48; two such lines give 62.
    const QRectF needed =
        QFontMetricsF(messageFont()).boundingRect(QRectF(0, 0, text.width(), 1e6), kTextFlags, _message);
    return std::max(kMinHeight, static_cast<int>(std::ceil(needed.height() + 2 * kPadY)));
}

QRectF AppSnackbar::_actionRect() const {
    if (!_actionLabel) return QRectF();
    const double width = _actionWidth();
    return QRectF(this->width() - width - 8, 0, width, height());
}

void AppSnackbar::takeAction() {
    // Copied before the dismissal, which may lead to this bar being deleted; no member is touched
    // after that.
    auto action = _onAction;
    if (auto *host = qobject_cast<SnackbarHost *>(parentWidget())) host->dismissCurrent();
    if (action) action();
}

void AppSnackbar::mouseReleaseEvent(QMouseEvent *event) {
    if (_actionLabel && _actionRect().contains(event->position())) {
        takeAction();
        return;
    }
    if (auto *host = qobject_cast<SnackbarHost *>(parentWidget())) host->dismissCurrent();
}

void AppSnackbar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_background);
    painter.drawRoundedRect(rect(), AppRadius::md, AppRadius::md);
    painter.setFont(messageFont());
    painter.setPen(Qt::white);
    painter.drawText(_messageRect(width(), height()), kTextFlags, _message);
    if (_actionLabel) painter.drawText(_actionRect(), Qt::AlignCenter, *_actionLabel);
}

} // namespace cv::ui
