#pragma once
// The reactions under a message: the three most given as chips (the user's
// own outlined in the accent), then "+n" for the other kinds, which opens a
// sheet listing every reaction.

#include <QAbstractButton>
#include <QList>
#include <functional>

#include "domain/models/message_reaction.h"
#include "ui/chatkit/widgets/chat_sheet.h"

namespace cv::ui {

using ReactAction = std::function<void(const QString &emoji)>;

// Highest count first; equal counts keep the message's order.
QList<MessageReaction> sortedReactions(const QList<MessageReaction> &reactions);

// A reaction chip, or the overflow pill when `emoji` is a "+n" label.
class ReactionChip : public QAbstractButton {
    Q_OBJECT
public:
    ReactionChip(MessageReaction reaction, QColor accent, bool overflow = false, QWidget *parent = nullptr);
    const MessageReaction &reaction() const { return _reaction; }
    bool isOverflow() const { return _overflow; }
    // What the chip reads after the emoji ("" for a count of 1).
    QString countText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MessageReaction _reaction;
    QColor _accent;
    bool _overflow;
};

class ReactionRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShown = 3;
    ReactionRow(QList<MessageReaction> reactions, QColor accent, bool isOwn, ReactAction onReact = nullptr,
                QWidget *parent = nullptr);
    QList<ReactionChip *> chips() const { return _chips; }
    ReactionChip *overflowPill() const { return _overflow; }
    // Opens the sheet of all reactions.
    void showOverflow();

private:
    QList<MessageReaction> _reactions;
    QColor _accent;
    ReactAction _onReact;
    QList<ReactionChip *> _chips;
    ReactionChip *_overflow = nullptr;
};

// Every reaction of a message, one row each; a tap closes the sheet, then reacts.
class ReactionSheet : public ChatSheet {
    Q_OBJECT
public:
    ReactionSheet(const QList<MessageReaction> &reactions, QColor accent, bool canReact, QWidget *parent = nullptr);
    QList<QAbstractButton *> rows() const { return _rows; }

private:
    QList<QAbstractButton *> _rows;
};

} // namespace cv::ui
