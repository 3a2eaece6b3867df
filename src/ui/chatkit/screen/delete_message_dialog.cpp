/*
 * Asks how to delete a message and hands the pressed button back as an awaited value. The builder
 * makes the card and reports presses through a callback; the coroutine supplies a callback that
 * closes the modal with the choice as an int, then turns the int back into the enum. An invalid
 * result or an absent host becomes cancel, so callers need no separate case for a dismissal.
 */
#include "ui/chatkit/screen/delete_message_dialog.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/chatkit/screen/chat_texts.h"
#include "ui/kit/dialog_parts.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/styled_text.h"

namespace cv::ui {

namespace {
const QColor kRed = argb(0xFFFF5252);
const QString kDeleteIcon = QString(QChar(0xe872)); // delete

// Derives all three shades of a button from one colour, at opacities 0.08, 0.28 and 0.9, so the
// accent and the red button carry the same weight.
DialogButton *choiceButton(const QString &label, const QColor &colour, const char *name) {
    auto *button =
        new DialogButton(label, {withOpacity(colour, 0.08), withOpacity(colour, 0.28), withOpacity(colour, 0.9)});
    button->setObjectName(QString::fromLatin1(name));
    return button;
}
} // namespace

QWidget *buildDeleteMessageDialog(QColor accent, bool forEveryoneAllowed, std::function<void(DeleteChoice)> answer) {
    auto *card = new DialogCard(forEveryoneAllowed ? 420 : 340, 24, true);
    card->setObjectName(QStringLiteral("deleteMessageDialog"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 28, 24, 24);
    column->setSpacing(0);
    column->addWidget(new IconCircle(kDeleteIcon, kRed, 48, 20, 0.75, 0.22), 0, Qt::AlignHCenter);
    column->addSpacing(4);
    auto *title = new StyledText(chat_texts::deleteTitle(),
                                 {.font = Fonts::text(14, QFont::Black), .color = Qt::white, .letterSpacing = 3});
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(10);
    auto *text = new StyledText(chat_texts::deleteText(), {.font = Fonts::text(13), .color = whiteAt(0.45)});
    text->setObjectName(QStringLiteral("text"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(24);
    auto *row = new QHBoxLayout();
    row->setSpacing(8);
    auto *cancel = new DialogButton(chat_texts::deleteCancel(), {whiteAt(0.04), whiteAt(0.09), whiteAt(0.5)});
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *forMe = choiceButton(chat_texts::deleteForMe(), accent, "forMe");
    // Each connection copies `answer`, because the parameter is gone once the builder returns. The
    // card is the context object, so the connections end with it.
    QObject::connect(cancel, &QAbstractButton::clicked, card, [answer] { answer(DeleteChoice::cancel); });
    QObject::connect(forMe, &QAbstractButton::clicked, card, [answer] { answer(DeleteChoice::forMe); });
    row->addWidget(cancel, 1);
    row->addWidget(forMe, 1);
    if (forEveryoneAllowed) {
        auto *all = choiceButton(chat_texts::deleteForEveryone(), kRed, "forEveryone");
        QObject::connect(all, &QAbstractButton::clicked, card, [answer] { answer(DeleteChoice::forEveryone); });
        row->addWidget(all, 1);
    }
    // The buttons are created without a parent; adding the row to the card's own layout is what
    // gives them to the card.
    column->addLayout(row);
    return card;
}

QCoro::Task<DeleteChoice> showDeleteMessageDialog(QWidget *context, QColor accent, bool forEveryoneAllowed) {
    QPointer<ModalHost> host = ModalHost::of(context);
    if (!host) co_return DeleteChoice::cancel;
    // Declared before the build because the callback captures this variable by reference while the
    // card does not exist yet. It holds the card by the time a button can be pressed, and it lives
    // in the coroutine frame across the await.
    QWidget *dialog = nullptr;
    dialog = buildDeleteMessageDialog(accent, forEveryoneAllowed, [host, &dialog](DeleteChoice choice) {
        // The host is tested again because the QPointer turns null if the host is destroyed while
        // the dialog is open.
        if (host) host->close(dialog, int(choice));
    });
    const QVariant result = co_await host->show(dialog, ModalOptions{QColor(0, 0, 0, 184), true, context});
    if (!result.isValid()) co_return DeleteChoice::cancel;
    co_return static_cast<DeleteChoice>(result.toInt());
}

} // namespace cv::ui
