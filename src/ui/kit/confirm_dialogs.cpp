/*
 * Builds a confirmation card from a look and turns the user's choice into an awaited bool. The
 * look supplies words, colour and opacities, and its layout decides spacing and alignment.
 * buildConfirmDialog() only reports clicks through its callback; showConfirmDialog() supplies a
 * callback that closes the card on the modal host, which resumes the waiting coroutine with the
 * answer.
 */
#include "ui/kit/confirm_dialogs.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "ui/kit/themes/app_styles.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/modal_host.h"

namespace cv::ui {

ConfirmDialogLayout ConfirmDialogLayout::withIcon() {
    // The values are matched to the struct's fields by position, so reordering the fields means
    // reordering them here and in plain().
    return {24,
            {24, 28, 24, 24},
            true,
            {.font = Fonts::text(14, QFont::Black), .color = Qt::white, .letterSpacing = 3},
            10,
            {.font = Fonts::text(13), .color = whiteAt(0.35)},
            24,
            QStringLiteral("CANCEL"),
            {whiteAt(0.04), whiteAt(0.09), whiteAt(0.5)}};
}

ConfirmDialogLayout ConfirmDialogLayout::plain() {
    return {AppRadius::lg,
            {24, 24, 24, 20},
            false,
            {.font = Fonts::text(17, QFont::Bold), .color = Qt::white},
            12,
            {.font = Fonts::text(13), .color = whiteAt(0.6)},
            22,
            QStringLiteral("Cancel"),
            {whiteAt(0.04), whiteAt(0.09), whiteAt(0.6)}};
}

ConfirmDialogLook exitConfirmLook() {
    // The layout is left out, so the default withIcon() applies.
    return {icons::logout,
            argb(0xFFFF5252),
            QStringLiteral("EXIT SESSION"),
            QStringLiteral("Are you sure you want to exit?"),
            QStringLiteral("EXIT"),
            0.08,
            0.25,
            0.85};
}

ConfirmDialogLook resetFilterConfirmLook(const QColor &accent) {
    return {icons::restartAlt,
            accent,
            QStringLiteral("RESET FILTERS"),
            QStringLiteral("All filters will be restored to their default values."),
            QStringLiteral("RESET"),
            0.10,
            0.30,
            0.90};
}

// Returns a card without a parent, so the caller has to hand it on. The card does not close itself
// on a click; that is up to `answer`.
QWidget *buildConfirmDialog(const ConfirmDialogLook &look, std::function<void(bool)> answer) {
    const ConfirmDialogLayout &layout = look.layout;
    auto *card = new DialogCard(320, layout.radius, true);
    auto *column = new QVBoxLayout(card);
    // The card's box is the card alone (its shadow is overflow): these are its paddings.
    column->setContentsMargins(layout.padding);
    column->setSpacing(0);
    if (layout.iconHeader) {
        column->addWidget(new IconCircle(look.icon, look.color, 48, 20, 0.75, 0.22), 0, Qt::AlignHCenter);
        column->addSpacing(4);
    }
    auto *title = new StyledText(look.title, layout.title);
    title->setObjectName(QStringLiteral("title"));
    if (layout.iconHeader) title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(layout.titleGap);
    auto *text = new StyledText(look.text, layout.text);
    text->setObjectName(QStringLiteral("text"));
    if (layout.iconHeader) text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(layout.buttonGap);
    // Has no parent until addLayout() below, which brings the row and its two buttons under the
    // card.
    auto *row = new QHBoxLayout();
    row->setSpacing(10);
    auto *cancel = new DialogButton(layout.cancelLabel, layout.cancel);
    // Fill, outline and label are one colour at three opacities; for the exit dialog 0.08, 0.25
    // and 0.85.
    auto *confirm = new DialogButton(look.confirmLabel, {withOpacity(look.color, look.confirmFill),
                                                         withOpacity(look.color, look.confirmOutline),
                                                         withOpacity(look.color, look.confirmLabelOpacity)});
    cancel->setObjectName(QStringLiteral("cancel"));
    confirm->setObjectName(QStringLiteral("confirm"));
    // With the card as context the connection ends with it; each button keeps its own copy of
    // `answer`.
    QObject::connect(cancel, &QAbstractButton::clicked, card, [answer] { answer(false); });
    QObject::connect(confirm, &QAbstractButton::clicked, card, [answer] { answer(true); });
    row->addWidget(cancel, 1);
    row->addWidget(confirm, 1);
    column->addLayout(row);
    return card;
}

QCoro::Task<bool> showConfirmDialog(QWidget *context, ConfirmDialogLook look) {
    // A QPointer, since the host may be destroyed while the dialog waits; without a host the
    // answer is false at once.
    QPointer<ModalHost> host = ModalHost::of(context);
    if (!host) co_return false;
    // Shared with the buttons, which may outlive this frame: set once the dialog is built.
    auto dialog = std::make_shared<QPointer<QWidget>>();
    *dialog = buildConfirmDialog(look, [host, dialog](bool yes) {
        // Both are checked because a click may come after either has gone. The shared cell holds
        // only a QPointer, so the callback does not keep the card alive.
        if (host && *dialog) host->close(*dialog, yes);
    });
    // Owned by the caller's page: it closes when that page is removed.
    const QVariant result = co_await host->show(*dialog, ModalOptions{QColor(0, 0, 0, 184), true, context});
    // A dialog closed without a result gives an invalid QVariant, which counts as "no".
    co_return result.isValid() && result.toBool();
}

// Not a coroutine itself: it passes on the task of showConfirmDialog(), which takes the look by
// value and so does not depend on this temporary.
QCoro::Task<bool> showExitConfirmDialog(QWidget *context) { return showConfirmDialog(context, exitConfirmLook()); }

QCoro::Task<bool> showResetFilterConfirmDialog(QWidget *context, QColor accentColor) {
    return showConfirmDialog(context, resetFilterConfirmLook(accentColor));
}

} // namespace cv::ui
