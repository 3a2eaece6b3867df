/*
 * Builds the rows of a chat list, one factory per kind: each sets the key, the kind and the fields
 * that kind uses, and leaves the others at their defaults.
 */
#include "ui/chatkit/screen/chat_list_row.h"

namespace cv::ui {

ChatListRow ChatListRow::message(ChatBubbleInput input, ChatMessageRowOptions options) {
    ChatListRow row;
    // The key has to be copied before `input` is moved into the bubble below.
    row.key = input.message.id;
    row.kind = ChatRowKind::message;
    row.bubble = std::move(input);
    row.options = options;
    return row;
}

ChatListRow ChatListRow::divider(QString key, QString text) {
    ChatListRow row;
    row.key = std::move(key);
    row.kind = ChatRowKind::divider;
    row.text = std::move(text);
    return row;
}

ChatListRow ChatListRow::typing(QString key) {
    ChatListRow row;
    row.key = std::move(key);
    row.kind = ChatRowKind::typing;
    return row;
}

ChatListRow ChatListRow::custom(QString key, QString type, QVariant data) {
    ChatListRow row;
    row.key = std::move(key);
    row.kind = ChatRowKind::custom;
    row.customType = std::move(type);
    row.data = std::move(data);
    return row;
}

} // namespace cv::ui
