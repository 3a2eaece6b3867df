#include "ui/safespace/screen/safespace_dialogs.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/kit/themes/app_styles.h"
#include "ui/kit/dialog_parts.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/styled_text.h"

namespace cv::safespace {

using ui::whiteAt;
using ui::withOpacity;

SafespaceQuestion likeBackQuestion(const QString &nickname, const QColor &accent) {
    return {QStringLiteral("Zemi back?"),
            QStringLiteral("Liking ") + nickname + QStringLiteral(" back will create a match."),
            QStringLiteral("Zemi back"), accent};
}

SafespaceQuestion removeMatchQuestion(const QString &displayName) {
    return {QStringLiteral("Remove match?"), displayName + QStringLiteral(" will be removed from your Safespace."),
            QStringLiteral("Remove"), ui::argb(0xFFFF5252)};
}

QWidget *buildSafespaceQuestion(const SafespaceQuestion &question, std::function<void(bool)> answer) {
    auto *card = new ui::DialogCard(320, ui::AppRadius::lg, true);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(0);
    auto *title = new ui::StyledText(question.title, {.font = ui::Fonts::text(17, QFont::Bold), .color = Qt::white});
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    column->addSpacing(12);
    auto *text = new ui::StyledText(question.text, {.font = ui::Fonts::text(13), .color = whiteAt(0.6)});
    text->setObjectName(QStringLiteral("text"));
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(22);
    auto *row = new QHBoxLayout();
    row->setSpacing(10);
    auto *cancel = new ui::DialogButton(QStringLiteral("Cancel"), {whiteAt(0.04), whiteAt(0.09), whiteAt(0.6)});
    const QColor colour = question.confirmColour;
    auto *confirm =
        new ui::DialogButton(question.confirmLabel, {withOpacity(colour, 0.12), withOpacity(colour, 0.35), colour});
    cancel->setObjectName(QStringLiteral("cancel"));
    confirm->setObjectName(QStringLiteral("confirm"));
    QObject::connect(cancel, &QAbstractButton::clicked, card, [answer] { answer(false); });
    QObject::connect(confirm, &QAbstractButton::clicked, card, [answer] { answer(true); });
    row->addWidget(cancel, 1);
    row->addWidget(confirm, 1);
    column->addLayout(row);
    return card;
}

QCoro::Task<bool> askSafespaceQuestion(QWidget *context, SafespaceQuestion question) {
    QPointer<ui::ModalHost> host = ui::ModalHost::of(context);
    if (!host) co_return false;
    // Shared with the buttons: the dialog pointer is set once it is built.
    auto dialog = std::make_shared<QPointer<QWidget>>();
    *dialog = buildSafespaceQuestion(question, [host, dialog](bool yes) {
        if (host && *dialog) host->close(*dialog, yes);
    });
    const QVariant result = co_await host->show(*dialog, ui::ModalOptions{QColor(0, 0, 0, 184), true, context});
    co_return result.isValid() && result.toBool();
}

} // namespace cv::safespace
