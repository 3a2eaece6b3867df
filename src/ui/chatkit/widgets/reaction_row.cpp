/*
 * Shows a message's reactions as a short row of chips and, on demand, as a sheet with one line for
 * each kind. The row sorts the reactions once, and both the visible chips and the "+n" pill come
 * from that sorted list. A chip tap calls the react action directly. A tap in the sheet instead
 * closes it with the emoji as its result, and the waiting coroutine then calls the action.
 */
#include "ui/chatkit/widgets/reaction_row.h"

#include <QPainter>
#include <algorithm>

#include "ui/chatkit/widgets/chat_flow_layout.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "util/async.h"

namespace cv::ui {

namespace {

// Used both to measure and to paint the count, so the width from sizeHint fits the drawn text.
QFont countFont() { return Fonts::text(11, QFont::Bold); }

// One line of the sheet: the emoji in a box, its count, and a marker when the reaction is the
// user's own.
class SheetRow : public QAbstractButton {
public:
    SheetRow(MessageReaction reaction, QColor accent, QWidget *parent = nullptr)
        : QAbstractButton(parent), _reaction(std::move(reaction)), _accent(accent) {
        // paintEvent draws from _reaction, not from this text; it gives the button a name for
        // accessibility.
        setText(_reaction.emoji);
        setFixedHeight(52);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The box is centred in the fixed height: 6.5 + 39 + 6.5 = 52. The half pixels put the
        // one-pixel outline on whole pixels.
        const QRectF box(0.5, 6.5, 39, 39);
        painter.setPen(QPen(_reaction.isMine ? withOpacity(_accent, 0.55) : whiteAt(0.12), 1));
        painter.setBrush(whiteAt(0.04));
        painter.drawRoundedRect(box, 12, 12);
        painter.setFont(Fonts::emoji(20));
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, emojiForDrawing(_reaction.emoji));
        painter.setFont(Fonts::text(15, QFont::Bold));
        const QString count = QString::number(_reaction.count);
        painter.drawText(QRectF(56, 0, width() - 56, height()), Qt::AlignVCenter | Qt::AlignLeft, count);
        if (_reaction.isMine) {
            // Measured while the count's font is still set, before the smaller one replaces it. A
            // count 20 pixels wide puts the marker at 56 + 20 + 8 = 84.
            const double after = 56 + QFontMetricsF(painter.font()).horizontalAdvance(count) + 8;
            painter.setFont(Fonts::text(13, QFont::Medium));
            painter.setPen(_accent);
            painter.drawText(QRectF(after, 0, width() - after, height()), Qt::AlignVCenter | Qt::AlignLeft,
                             QStringLiteral("(du)"));
        }
    }

private:
    MessageReaction _reaction;
    QColor _accent;
};

// Runs detached from the row, so the list and the action are taken by value and live in the
// coroutine's frame. Without an action the sheet only lists the reactions.
QCoro::Task<void> openReactionSheet(QWidget *context, QList<MessageReaction> reactions, QColor accent,
                                    ReactAction onReact) {
    const QVariant chosen = co_await showChatSheet(context, new ReactionSheet(reactions, accent, onReact != nullptr));
    // The sheet is gone before the reaction is sent.
    if (chosen.isValid() && onReact) onReact(chosen.toString());
}

} // namespace

QList<MessageReaction> sortedReactions(const QList<MessageReaction> &reactions) {
    QList<MessageReaction> sorted = reactions;
    // The sort must be stable for equal counts to keep their order: counts 2, 5, 2 become 5, 2, 2
    // with the first 2 still ahead.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MessageReaction &a, const MessageReaction &b) { return a.count > b.count; });
    return sorted;
}

ReactionChip::ReactionChip(MessageReaction reaction, QColor accent, bool overflow, QWidget *parent)
    : QAbstractButton(parent), _reaction(std::move(reaction)), _accent(accent), _overflow(overflow) {
    setText(_reaction.emoji);
    setCursor(Qt::PointingHandCursor);
}

// A single reaction shows just its emoji, and the pill carries its number in the label, so both
// give an empty text.
QString ReactionChip::countText() const {
    if (_overflow || _reaction.count <= 1) return {};
    return QString::number(_reaction.count);
}

QSize ReactionChip::sizeHint() const {
    if (_overflow) return {QFontMetrics(countFont()).horizontalAdvance(text()) + 16, 24};
    const QString count = countText();
    const int countWidth = count.isEmpty() ? 0 : QFontMetrics(countFont()).horizontalAdvance(count) + 3;
    // 8 pixels of padding on each side and 16 for the emoji make 32; a count adds a gap of 3 and
    // its own width. A count 14 wide gives 49, and paintEvent starts it at 8 + 16 + 3 = 27, which
    // leaves 8 on the right. Change these numbers together.
    return {16 + 16 + countWidth, 24};
}

void ReactionChip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The pill stands for several kinds, so it never takes the accent outline.
    const bool own = !_overflow && _reaction.isMine;
    painter.setPen(QPen(own ? withOpacity(_accent, 0.55) : whiteAt(0.12), 1));
    painter.setBrush(argb(0xCC111119));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (_overflow) {
        painter.setFont(countFont());
        painter.setPen(whiteAt(0.75));
        painter.drawText(box, Qt::AlignCenter, text());
        return;
    }
    painter.setFont(Fonts::emoji(13));
    painter.setPen(Qt::white);
    painter.drawText(QRectF(8, 0, 16, height()), Qt::AlignCenter, emojiForDrawing(_reaction.emoji));
    if (const QString count = countText(); !count.isEmpty()) {
        painter.setFont(countFont());
        painter.setPen(whiteAt(0.75));
        painter.drawText(QRectF(27, 0, width() - 27, height()), Qt::AlignVCenter | Qt::AlignLeft, count);
    }
}

// The stored list is already sorted, so the first kShown entries are the most given. With five
// kinds the row has three chips and a "+2" pill.
ReactionRow::ReactionRow(QList<MessageReaction> reactions, QColor accent, bool isOwn, ReactAction onReact,
                         QWidget *parent)
    : QWidget(parent), _reactions(sortedReactions(reactions)), _accent(accent), _onReact(std::move(onReact)) {
    auto *flow = new ChatFlowLayout(3, isOwn ? Qt::AlignRight : Qt::AlignLeft, this);
    for (int i = 0; i < std::min<qsizetype>(kShown, _reactions.size()); ++i) {
        auto *chip = new ReactionChip(_reactions[i], accent);
        // The handler captures its own copy of the emoji, not a reference into the list.
        const QString emoji = _reactions[i].emoji;
        connect(chip, &QAbstractButton::clicked, this, [this, emoji] {
            if (_onReact) _onReact(emoji);
        });
        flow->addWidget(chip);
        _chips << chip;
    }
    if (_reactions.size() > kShown) {
        MessageReaction label{
            .emoji = QStringLiteral("+%1").arg(_reactions.size() - kShown), .count = 0, .isMine = false};
        _overflow = new ReactionChip(label, accent, true);
        connect(_overflow, &QAbstractButton::clicked, this, [this] { showOverflow(); });
        flow->addWidget(_overflow);
    }
    // A message without reactions takes no room in its layout, since a hidden widget is skipped.
    if (_reactions.isEmpty()) hide();
}

void ReactionRow::showOverflow() {
    startDetached(openReactionSheet(this, _reactions, _accent, _onReact), QStringLiteral("reaction sheet"));
}

ReactionSheet::ReactionSheet(const QList<MessageReaction> &reactions, QColor accent, bool canReact, QWidget *parent)
    : ChatSheet(argb(0xFF111119), 20, parent) {
    // Sorting again leaves a list from ReactionRow unchanged, and lets the sheet take an unsorted
    // one too.
    for (const MessageReaction &reaction : sortedReactions(reactions)) {
        auto *row = new SheetRow(reaction, accent);
        if (canReact) {
            const QString emoji = reaction.emoji;
            row->setCursor(Qt::PointingHandCursor);
            // The emoji becomes the sheet's result, which openReactionSheet turns into the call of
            // the react action.
            connect(row, &QAbstractButton::clicked, this, [this, emoji] { dismiss(emoji); });
        }
        body()->addWidget(row);
        _rows << row;
    }
}

} // namespace cv::ui
