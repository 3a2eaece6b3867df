#pragma once
// The two yes/no confirmations: signing out ("EXIT SESSION") and resetting
// the match filters ("RESET FILTERS").

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace cv::ui {

// True for "EXIT"; false for "CANCEL" and any other way of closing.
QCoro::Task<bool> showExitConfirmDialog(QWidget *context);
// True for "RESET"; drawn in the caller's accent colour.
QCoro::Task<bool> showResetFilterConfirmDialog(QWidget *context, QColor accentColor);

// The dialog widget itself (exposed for the gallery and tests).
struct ConfirmDialogLook {
    QString icon;
    QColor color;
    QString title;
    QString text;
    QString confirmLabel;
    double confirmFill, confirmOutline, confirmLabelOpacity;
};
ConfirmDialogLook exitConfirmLook();
ConfirmDialogLook resetFilterConfirmLook(const QColor &accent);
// `answer(bool)` is called by the buttons.
QWidget *buildConfirmDialog(const ConfirmDialogLook &look, std::function<void(bool)> answer);

} // namespace cv::ui
