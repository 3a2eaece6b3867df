/*
 * Merges a freshly loaded history page with the list on screen, which may have changed while the
 * load was running. Comparing the list before the load with the one now tells which side is newer
 * for each id. Messages only in the current list are kept, and the result is sorted newest first.
 */
#include "ui/core/history_merge.h"

#include <QHash>
#include <algorithm>

#include "util/chat_markers.h"

namespace cv::chat {

bool hasRealContent(const ChatMessage &message) {
    return !message.encrypted && ChatMarkers::isUsablePreview(message.content);
}

bool sameState(const ChatMessage &a, const ChatMessage &b) {
    return a.content == b.content && a.encrypted == b.encrypted && a.editedAt == b.editedAt &&
           a.deletedForAll == b.deletedForAll && a.reactions == b.reactions && a.isRead == b.isRead &&
           a.isOneTimeViewed == b.isOneTimeViewed && a.sendStatus == b.sendStatus && a.fileKey == b.fileKey;
}

namespace {
// Of two copies of one message, the preferred one unless it holds a
// placeholder where the other holds text.
ChatMessage readable(const ChatMessage &preferred, const ChatMessage &other) {
    // Only the text copy's read flag is adjusted: a read placeholder and an unread text give the
    // text, marked read. Deleted messages are never swapped, so a deletion cannot be undone by
    // older text.
    if (!hasRealContent(preferred) && !preferred.deletedForAll && hasRealContent(other) && !other.deletedForAll)
        return other.copyWith({.isRead = preferred.isRead || other.isRead});
    return preferred;
}
} // namespace

QList<ChatMessage> mergeLoadedHistory(const QList<ChatMessage> &before, const QList<ChatMessage> &loaded,
                                      const QList<ChatMessage> &now) {
    // The maps point into the caller's lists, which must stay unchanged during the merge.
    QHash<QString, const ChatMessage *> beforeById;
    for (const ChatMessage &message : before)
        beforeById.insert(message.id, &message);
    QHash<QString, const ChatMessage *> nowById;
    for (const ChatMessage &message : now)
        nowById.insert(message.id, &message);

    // Example: before [A, B], now [A changed, C], loaded [A, B, D]. A keeps its changed copy, B is
    // dropped, D comes from the load and C is appended from the current list.
    QList<ChatMessage> merged;
    merged.reserve(loaded.size() + now.size());
    QHash<QString, bool> taken;
    for (const ChatMessage &message : loaded) {
        if (taken.contains(message.id)) continue;
        const ChatMessage *current = nowById.value(message.id);
        const ChatMessage *earlier = beforeById.value(message.id);
        if (!current && earlier) continue; // removed (or replaced by its echo) during the load
        taken.insert(message.id, true);
        if (!current) {
            merged.append(message);
        } else if (!earlier || !sameState(*earlier, *current)) {
            merged.append(readable(*current, message)); // arrived or changed during the load
        } else {
            merged.append(readable(message, *current));
        }
    }
    for (const ChatMessage &message : now)
        if (!taken.contains(message.id)) {
            taken.insert(message.id, true);
            merged.append(message);
        }
    // Stable, so messages with equal timestamps keep their merged order, loaded ones ahead of
    // those only in the current list.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const ChatMessage &a, const ChatMessage &b) { return a.timestamp > b.timestamp; });
    return merged;
}

} // namespace cv::chat
