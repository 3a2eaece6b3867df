/*
 * Builds chat messages, the bubble inputs made from them and whole runs of list rows out of little
 * more than an id and a text. bubbleInput does not derive the side from the sender, so a caller
 * passes it the same flag it gave chatMessage, as textRows does.
 */
#pragma once
// Messages and rows for the list and helper tests.

#include <QList>
#include <QString>

#include "ui/chatkit/screen/chat_list_row.h"

namespace cv::test {

inline ChatMessage chatMessage(const QString &id, const QString &content, bool mine = false,
                               const QString &type = QStringLiteral("TEXT")) {
    ChatMessage message;
    message.id = id;
    message.senderId = mine ? QStringLiteral("me") : QStringLiteral("partner");
    message.recipientId = mine ? QStringLiteral("partner") : QStringLiteral("me");
    message.content = content;
    message.messageType = type;
    // The offset is the length of the id, not its number: "m1" and "m9" both land two minutes
    // after the base, "m10" three. Rows therefore share timestamps, and their order comes from
    // their place in the list.
    message.timestamp = DateTime::fromMs(1'767'225'600'000 + id.size() * 60'000, true);
    return message;
}

inline ui::ChatBubbleInput bubbleInput(const ChatMessage &message, bool mine) {
    return {.message = message,
            .mine = mine,
            .accent = Qt::cyan,
            .quote = std::nullopt,
            .quoteLabel = {},
            .selected = false};
}

// Text rows "m<from>" .. "m<from + count - 1>", alternating sides; every
// seventh one runs over several lines so rows differ in height.
inline QList<ui::ChatListRow> textRows(int from, int count) {
    QList<ui::ChatListRow> rows;
    for (int i = from; i < from + count; ++i) {
        const bool mine = i % 2 == 0;
        const QString text = i % 7 == 0 ? QStringLiteral("A longer message number %1 that wraps over a few lines "
                                                         "of the bubble so that rows are not all alike.")
                                              .arg(i)
                                        : QStringLiteral("message %1").arg(i);
        rows.append(ui::ChatListRow::message(bubbleInput(chatMessage(QStringLiteral("m%1").arg(i), text, mine), mine)));
    }
    return rows;
}

} // namespace cv::test
