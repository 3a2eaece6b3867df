/*
 * Builds the delete confirmation card and runs it as an awaited modal. Both buttons report through
 * one callback: cancel passes nothing, delete passes the row's check state at the moment of the
 * click. The awaiting coroutine packs that into a QVariant for the modal host and turns the host's
 * result back into an optional answer. The check box row paints itself from an animated value, so
 * its look follows the checked state with a short delay.
 */
#include "ui/chat/list_screen/delete_chat_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/kit/dialog_parts.h"
#include "ui/runtime/curves.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/styled_text.h"

namespace cv::chat {

using ui::whiteAt;
using ui::withOpacity;

namespace {
const QColor kRed = ui::argb(0xFFFF5252);
const QString kCheckGlyph = QString(QChar(0xe5ca));
const QString kDeleteGlyph = QString(QChar(0xe872));

// Blends each channel by itself, alpha included, so a faint outline gains opacity while it turns
// red.
QColor mix(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(
        static_cast<float>(ui::lerp(a.redF(), b.redF(), t)), static_cast<float>(ui::lerp(a.greenF(), b.greenF(), t)),
        static_cast<float>(ui::lerp(a.blueF(), b.blueF(), t)), static_cast<float>(ui::lerp(a.alphaF(), b.alphaF(), t)));
}
} // namespace

AlsoBlockRow::AlsoBlockRow(QWidget *parent)
    : QAbstractButton(parent), _checkedShown(kFadeMs, ui::curves::easeOutCubic(), this) {
    setObjectName(QStringLiteral("alsoBlock"));
    // Without this a QAbstractButton never toggles: the fade would not start and isChecked() would
    // stay false for the dialog.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(36);
    // toggled also fires for setChecked(), so a change made in code fades like a click; each
    // change of the value then asks for a repaint.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) { _checkedShown.setTarget(on ? 1 : 0); });
    connect(&_checkedShown, &ui::AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

void AlsoBlockRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = _checkedShown.value();
    const QRectF box(0, (height() - 20) / 2.0, 20, 20);
    painter.setPen(QPen(mix(whiteAt(0.3), kRed, t), 1.5));
    painter.setBrush(withOpacity(kRed, 0.9 * t));
    // The 1.5 px pen straddles its path, so the path is inset by half of that, 0.75, and the
    // outline stays inside the 20 px box.
    painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
    if (t > 0) {
        painter.setPen(withOpacity(Qt::white, t));
        painter.setFont(ui::Fonts::icons(15));
        painter.drawText(box, Qt::AlignCenter, kCheckGlyph);
    }
    painter.setPen(mix(whiteAt(0.6), kRed, t));
    painter.setFont(ui::Fonts::text(13, QFont::DemiBold));
    painter.drawText(QRectF(30, 0, width() - 30, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Also block"));
}

QWidget *buildDeleteChatDialog(const QString &nickname, std::function<void(std::optional<DeleteChatAnswer>)> answer) {
    auto *card = new ui::DialogCard(320, 24, true);
    card->setObjectName(QStringLiteral("deleteChatDialog"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 28, 24, 24);
    column->setSpacing(0);
    column->addWidget(new ui::IconCircle(kDeleteGlyph, kRed, 48, 20, 0.75, 0.22), 0, Qt::AlignHCenter);
    column->addSpacing(4);
    auto *title =
        new ui::StyledText(QStringLiteral("DELETE CHAT?"),
                           {.font = ui::Fonts::text(14, QFont::Black), .color = Qt::white, .letterSpacing = 3});
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(10);
    auto *text = new ui::StyledText(nickname + QStringLiteral(" won't appear in roulette for 30 minutes."),
                                    {.font = ui::Fonts::text(13), .color = whiteAt(0.45)});
    text->setObjectName(QStringLiteral("deleteChatText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(14);
    auto *block = new AlsoBlockRow(card);
    column->addWidget(block, 0, Qt::AlignHCenter);
    // Overrides the 240 px width of the size hint, so the row can sit centred: 20 for the box, 10
    // for the gap and 90 left for the label.
    block->setFixedWidth(120);
    column->addSpacing(18);
    auto *row = new QHBoxLayout();
    row->setSpacing(10);
    auto *cancel = new ui::DialogButton(QStringLiteral("CANCEL"), {whiteAt(0.04), whiteAt(0.09), whiteAt(0.5)});
    auto *confirm = new ui::DialogButton(QStringLiteral("DELETE"),
                                         {withOpacity(kRed, 0.1), withOpacity(kRed, 0.3), withOpacity(kRed, 0.9)});
    cancel->setObjectName(QStringLiteral("cancel"));
    confirm->setObjectName(QStringLiteral("confirm"));
    QObject::connect(cancel, &QAbstractButton::clicked, card, [answer] { answer(std::nullopt); });
    QObject::connect(confirm, &QAbstractButton::clicked, card,
                     [answer, block] { answer(DeleteChatAnswer{block->isChecked()}); });
    row->addWidget(cancel, 1);
    row->addWidget(confirm, 1);
    column->addLayout(row);
    return card;
}

QCoro::Task<std::optional<DeleteChatAnswer>> showDeleteChatDialog(QWidget *context, QString nickname) {
    QPointer<ui::ModalHost> host = ui::ModalHost::of(context);
    if (!host) co_return std::nullopt;
    QWidget *dialog = nullptr;
    // The callback must exist before the card does, so it holds the variable by reference and
    // reads the pointer when a button is clicked. The variable lives in the coroutine frame, which
    // stays while the await below is suspended.
    dialog = buildDeleteChatDialog(nickname, [host, &dialog](std::optional<DeleteChatAnswer> choice) {
        if (!host) return;
        // Delete answers with the block choice; cancel with nothing.
        host->close(dialog, choice ? QVariant(choice->alsoBlock) : QVariant());
    });
    const QVariant result = co_await host->show(dialog, ui::ModalOptions{QColor(0, 0, 0, 184), true, context});
    // An unchecked row still gives a valid QVariant(false), which becomes an answer with alsoBlock
    // false; only an invalid QVariant counts as no answer.
    if (!result.isValid()) co_return std::nullopt;
    co_return DeleteChatAnswer{result.toBool()};
}

} // namespace cv::chat
