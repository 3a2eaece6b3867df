#pragma once
// The yes/no confirmation dialog built from its look, and the kit's two:
// signing out ("EXIT SESSION") and resetting the match filters ("RESET
// FILTERS").

#include <QMargins>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

#include "ui/kit/dialog_parts.h"
#include "ui/runtime/styled_text.h"

namespace cv::ui {

// True for "EXIT"; false for "CANCEL" and any other way of closing.
QCoro::Task<bool> showExitConfirmDialog(QWidget *context);
// True for "RESET"; drawn in the caller's accent colour.
QCoro::Task<bool> showResetFilterConfirmDialog(QWidget *context, QColor accentColor);

// How a confirmation is laid out around its words and colour.
struct ConfirmDialogLayout {
    double radius;
    QMargins padding;
    // A ringed icon heads the card and centres the title and text under it;
    // without it both sit on the left.
    bool iconHeader;
    TextStyle title;
    // From the title to the text, and from the text to the buttons.
    int titleGap;
    TextStyle text;
    int buttonGap;
    QString cancelLabel;
    DialogButtonStyle cancel;

    // The kit's own: icon, spaced capitals, "CANCEL".
    static ConfirmDialogLayout withIcon();
    // A question in sentence case on the left, "Cancel".
    static ConfirmDialogLayout plain();
};

// The dialog widget itself (exposed for the gallery and tests).
struct ConfirmDialogLook {
    QString icon;
    QColor color;
    QString title;
    QString text;
    QString confirmLabel;
    double confirmFill, confirmOutline, confirmLabelOpacity;
    ConfirmDialogLayout layout = ConfirmDialogLayout::withIcon();
};
ConfirmDialogLook exitConfirmLook();
ConfirmDialogLook resetFilterConfirmLook(const QColor &accent);
// `answer(bool)` is called by the buttons (object names "cancel" and "confirm").
QWidget *buildConfirmDialog(const ConfirmDialogLook &look, std::function<void(bool)> answer);
// Shown on the window's modal host, owned by `context`'s page: true for the
// confirm button, false for cancel and every other way of closing.
QCoro::Task<bool> showConfirmDialog(QWidget *context, ConfirmDialogLook look);

} // namespace cv::ui
