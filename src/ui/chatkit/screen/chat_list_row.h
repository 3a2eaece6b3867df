#pragma once
// One row of a chat's message list, as data. The list keeps one widget per
// key and hands it the row's new values, so a bubble keeps its own state
// (a revealed image, a playing voice, the hover) across updates.

#include <QString>
#include <QVariant>

#include "ui/chatkit/widgets/chat_bubble_layout.h"

namespace cv::ui {

enum class ChatRowKind { message, divider, typing, custom };

// What a message row allows; the screen helper fills it from the chat's rules.
struct ChatMessageRowOptions {
    bool canReply = true;
    bool canReact = true;
    bool canEdit = false;
    // Copy is offered for text messages only, whatever this says.
    bool canCopy = true;
    bool canRetry = false;
    bool operator==(const ChatMessageRowOptions &) const = default;
};

struct ChatListRow {
    // The message id for message rows; any key unique in the list otherwise.
    QString key;
    ChatRowKind kind = ChatRowKind::message;
    // Message rows. The list shows `bubble.selected` from its own selection
    // (ChatMessageList::setSelection), not from here.
    ChatBubbleInput bubble{};
    ChatMessageRowOptions options{};
    // Divider rows: the label ("YOU MATCHED") in the accent.
    QString text{};
    // Custom rows: the factory registered under `customType` builds the widget.
    QString customType{};
    QVariant data{};

    static ChatListRow message(ChatBubbleInput input, ChatMessageRowOptions options = {});
    static ChatListRow divider(QString key, QString text);
    static ChatListRow typing(QString key = QStringLiteral("typing"));
    static ChatListRow custom(QString key, QString type, QVariant data = {});
};

} // namespace cv::ui
