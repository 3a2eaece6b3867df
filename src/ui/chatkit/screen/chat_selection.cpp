/*
 * Keeps the selected ids as a set and answers questions about them against a message list passed
 * in by the caller, whose order decides the order of the results.
 */
#include "ui/chatkit/screen/chat_selection.h"

namespace cv::ui {

bool isCopyableText(const ChatMessage &message) {
    return message.messageType == QStringLiteral("TEXT") && !message.deletedForAll;
}

void ChatSelection::start(const QString &id) {
    if (!id.isEmpty()) _ids.insert(id);
}

void ChatSelection::toggle(const QString &id) {
    if (id.isEmpty()) return;
    // remove() reports whether the id was there, so one call both tests and deselects.
    if (!_ids.remove(id)) _ids.insert(id);
}

void ChatSelection::clear() { _ids.clear(); }

// With a, b selected and b, c present, only b stays; c is not added.
void ChatSelection::retain(const QSet<QString> &present) { _ids.intersect(present); }

QStringList ChatSelection::orderedIds(const QList<ChatMessage> &messages) const {
    QStringList ids;
    for (const ChatMessage &message : messages)
        if (_ids.contains(message.id)) ids.append(message.id);
    return ids;
}

// Uses the same test as copyText, so true means at least one message would be copied.
bool ChatSelection::hasText(const QList<ChatMessage> &messages) const {
    for (const ChatMessage &message : messages)
        if (_ids.contains(message.id) && isCopyableText(message)) return true;
    return false;
}

QString ChatSelection::copyText(const QList<ChatMessage> &messages) const {
    QStringList parts;
    for (const ChatMessage &message : messages)
        if (_ids.contains(message.id) && isCopyableText(message)) parts.append(message.content);
    return parts.join(QLatin1Char('\n'));
}

} // namespace cv::ui
