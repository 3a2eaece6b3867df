#include "ui/kit/confirm_dialogs.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/kit/dialog_parts.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/styled_text.h"

namespace cv::ui {

ConfirmDialogLook exitConfirmLook() {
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

QWidget *buildConfirmDialog(const ConfirmDialogLook &look, std::function<void(bool)> answer) {
    auto *card = new DialogCard(320, 24, true);
    auto *column = new QVBoxLayout(card);
    // The card's box is the card alone (its shadow is overflow): these are its paddings.
    column->setContentsMargins(24, 28, 24, 24);
    column->setSpacing(0);
    column->addWidget(new IconCircle(look.icon, look.color, 48, 20, 0.75, 0.22), 0, Qt::AlignHCenter);
    column->addSpacing(4);
    auto *title =
        new StyledText(look.title, {.font = Fonts::text(14, QFont::Black), .color = Qt::white, .letterSpacing = 3});
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(10);
    auto *text = new StyledText(look.text, {.font = Fonts::text(13), .color = whiteAt(0.35)});
    text->setObjectName(QStringLiteral("text"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(24);
    auto *row = new QHBoxLayout();
    row->setSpacing(10);
    auto *cancel = new DialogButton(QStringLiteral("CANCEL"), {whiteAt(0.04), whiteAt(0.09), whiteAt(0.5)});
    auto *confirm = new DialogButton(look.confirmLabel, {withOpacity(look.color, look.confirmFill),
                                                         withOpacity(look.color, look.confirmOutline),
                                                         withOpacity(look.color, look.confirmLabelOpacity)});
    cancel->setObjectName(QStringLiteral("cancel"));
    confirm->setObjectName(QStringLiteral("confirm"));
    QObject::connect(cancel, &QAbstractButton::clicked, card, [answer] { answer(false); });
    QObject::connect(confirm, &QAbstractButton::clicked, card, [answer] { answer(true); });
    row->addWidget(cancel, 1);
    row->addWidget(confirm, 1);
    column->addLayout(row);
    return card;
}

namespace {
QCoro::Task<bool> showConfirm(QWidget *context, ConfirmDialogLook look) {
    QPointer<ModalHost> host = ModalHost::of(context);
    if (!host) co_return false;
    QWidget *dialog = nullptr;
    dialog = buildConfirmDialog(look, [host, &dialog](bool yes) {
        if (host) host->close(dialog, yes);
    });
    // Owned by the caller's page: it closes when that page is removed.
    const QVariant result = co_await host->show(dialog, ModalOptions{QColor(0, 0, 0, 184), true, context});
    co_return result.isValid() && result.toBool();
}
} // namespace

QCoro::Task<bool> showExitConfirmDialog(QWidget *context) { return showConfirm(context, exitConfirmLook()); }

QCoro::Task<bool> showResetFilterConfirmDialog(QWidget *context, QColor accentColor) {
    return showConfirm(context, resetFilterConfirmLook(accentColor));
}

} // namespace cv::ui
