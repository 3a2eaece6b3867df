/*
 * Builds two sheets, a block confirmation and a partner menu, and the coroutines that show them. A
 * sheet's buttons only dismiss it with a result; the coroutine waits for that result, decodes it
 * and then runs the caller's action. Closing a sheet without a result therefore leads to no
 * action. The menu's rows paint themselves instead of using a styled button.
 */
#include "ui/chatkit/widgets/block_sheet.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/kit/hairline.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"

namespace cv::ui {

namespace {

const QColor kRed = argb(0xFFFF4757);
const QString kFlagIcon = QString(QChar(0xe153));  // flag
const QString kBlockIcon = QString(QChar(0xe14b)); // block

} // namespace

// Cancel dismisses with no value and BLOCK with true, the value showBlockSheet tests for. A new
// button here must keep to that contract.
BlockSheet::BlockSheet(const QString &nickname, QWidget *parent)
    : ChatSheet(argb(0xFF0D0D14), 28, parent), _cancel(new SheetButton(QStringLiteral("Cancel"), Qt::white)),
      _block(new SheetButton(QStringLiteral("BLOCK"), kRed)) {
    QVBoxLayout *column = body();
    auto *title = new StyledText(QStringLiteral("BLOCK"),
                                 {.font = Fonts::text(18, QFont::Black), .color = Qt::white, .letterSpacing = 3});
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    column->addSpacing(10);
    auto *line = new StyledText(QStringLiteral("%1 will no longer appear in Roulette.").arg(nickname),
                                {.font = Fonts::text(13), .color = whiteAt(0.55), .lineHeight = 1.4});
    line->setObjectName(QStringLiteral("text"));
    line->setWordWrap(true);
    column->addWidget(line);
    column->addSpacing(24);
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    _cancel->setObjectName(QStringLiteral("cancel"));
    _block->setObjectName(QStringLiteral("block"));
    buttons->addWidget(_cancel, 1);
    // Stretch 2 against 1 gives BLOCK about twice Cancel's width: with 312 pixels and the 12 gap,
    // 200 against 100.
    buttons->addWidget(_block, 2);
    column->addLayout(buttons);
    connect(_cancel, &QAbstractButton::clicked, this, [this] { dismiss(); });
    connect(_block, &QAbstractButton::clicked, this, [this] { dismiss(true); });
}

SheetActionRow::SheetActionRow(const QString &icon, const QString &label, QWidget *parent)
    : QAbstractButton(parent), _icon(icon) {
    // The label is kept in the base class's text, which paintEvent reads back through text().
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The minimum height equals the 56 of sizeHint, and the fixed vertical policy stops a layout
    // from stretching the row.
    setMinimumHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SheetActionRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel puts the 1-pixel outline on pixel centres and inside the widget: a
    // 240 wide row gets an outline from 0.5 to 239.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The whole `hasFocus() || isDown()` is the condition, so keyboard focus brightens the outline
    // as a press does. The fill below changes on a press alone.
    painter.setPen(QPen(withOpacity(kRed, hasFocus() || isDown() ? 0.45 : 0.22), 1));
    painter.setBrush(withOpacity(kRed, isDown() ? 0.16 : 0.08));
    painter.drawRoundedRect(box, 16, 16);
    painter.setFont(Fonts::icons(20));
    painter.setPen(kRed);
    painter.drawText(QRectF(18, 0, 24, height()), Qt::AlignCenter, _icon);
    QFont font = Fonts::text(13, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    painter.setFont(font);
    // The icon cell spans x 18 to 42, so the label at 56 leaves a gap of 14. Subtracting 72 keeps
    // 16 free on the right: in a 300 wide row the label runs from 56 to 284.
    painter.drawText(QRectF(56, 0, width() - 72, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

PartnerInfoSheet::PartnerInfoSheet(const QString &nickname, const QString &subtitle, QWidget *parent)
    : ChatSheet(argb(0xFF0D0D14), 28, parent), _report(new SheetActionRow(kFlagIcon, QStringLiteral("REPORT"))),
      _block(new SheetActionRow(kBlockIcon, QStringLiteral("BLOCK"))) {
    QVBoxLayout *column = body();
    auto *name = new StyledText(nickname.toUpper(),
                                {.font = Fonts::text(22, QFont::Black), .color = Qt::white, .letterSpacing = 4});
    name->setObjectName(QStringLiteral("nickname"));
    name->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(name);
    column->addSpacing(6);
    auto *sub = new StyledText(subtitle.toUpper(),
                               {.font = Fonts::text(11, QFont::Medium), .color = whiteAt(0.4), .letterSpacing = 3});
    sub->setObjectName(QStringLiteral("subtitle"));
    sub->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(sub);
    column->addSpacing(20);
    auto *divider = new Hairline(whiteAt(0.08), 1.0);
    divider->setObjectName(QStringLiteral("divider"));
    column->addWidget(divider);
    column->addSpacing(20);
    _report->setObjectName(QStringLiteral("report"));
    _block->setObjectName(QStringLiteral("block"));
    column->addWidget(_report);
    column->addSpacing(12);
    column->addWidget(_block);
    // The choice travels as an int inside the QVariant. Report is 1 and block is 2, so 0, which
    // toInt() gives for an unconvertible value, matches neither.
    connect(_report, &QAbstractButton::clicked, this, [this] { dismiss(static_cast<int>(Choice::report)); });
    connect(_block, &QAbstractButton::clicked, this, [this] { dismiss(static_cast<int>(Choice::block)); });
}

// The nickname and callback are taken by value, so they live in the coroutine frame while the
// sheet is open and while the confirmation runs.
QCoro::Task<void> showBlockSheet(QWidget *context, QString nickname, std::function<QCoro::Task<void>()> confirm) {
    const QVariant result = co_await showChatSheet(context, new BlockSheet(nickname));
    // An empty `confirm` is skipped, since calling an empty std::function would throw.
    if (result.isValid() && result.toBool() && confirm) co_await confirm();
}

// The subtitle comes before the nickname here but after it in the sheet's constructor, and onBlock
// comes before onReport. Both pairs share a type, so swapped arguments would still compile.
QCoro::Task<void> showPartnerInfoSheet(QWidget *context, QString subtitle, QString nickname,
                                       std::function<void()> onBlock, std::function<void()> onReport) {
    const QVariant result = co_await showChatSheet(context, new PartnerInfoSheet(nickname, subtitle));
    if (!result.isValid()) co_return;
    const auto choice = static_cast<PartnerInfoSheet::Choice>(result.toInt());
    if (choice == PartnerInfoSheet::Choice::report && onReport) onReport();
    if (choice == PartnerInfoSheet::Choice::block && onBlock) onBlock();
}

} // namespace cv::ui
