#include "ui/chatkit/engine/history_merge.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "util/async.h"
#include "util/chat_markers.h"

namespace cv::chat {

void orderNewestFirst(QList<ChatMessage> &messages) {
    const auto newer = [](const ChatMessage &a, const ChatMessage &b) { return a.timestamp > b.timestamp; };
    // Checking is far cheaper than moving thousands of messages through the
    // sort's buffer; a tail out of order is sorted alone and merged in (both
    // stable, so equal times keep their order as a full stable sort would).
    const auto sortedEnd = std::is_sorted_until(messages.cbegin(), messages.cend(), newer);
    if (sortedEnd == messages.cend()) return;
    const qsizetype split = sortedEnd - messages.cbegin();
    std::stable_sort(messages.begin() + split, messages.end(), newer);
    std::inplace_merge(messages.begin(), messages.begin() + split, messages.end(), newer);
}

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
    if (!hasRealContent(preferred) && !preferred.deletedForAll && hasRealContent(other) && !other.deletedForAll)
        return other.copyWith({.isRead = preferred.isRead || other.isRead});
    return preferred;
}
} // namespace

QList<ChatMessage> mergeLoadedHistory(const QList<ChatMessage> &before, const QList<ChatMessage> &loaded,
                                      const QList<ChatMessage> &now) {
    // Of an id held twice in a list, the last copy is the one looked at.
    const auto indexOf = [](const QList<ChatMessage> &list) {
        QHash<QString, const ChatMessage *> byId;
        byId.reserve(list.size());
        for (const ChatMessage &message : list)
            byId.insert(message.id, &message);
        return byId;
    };
    const QHash<QString, const ChatMessage *> beforeById = indexOf(before);
    // Usually the list did not change during the load: then one index serves both.
    const bool unchanged = before.size() == now.size() && before.constData() == now.constData();
    const QHash<QString, const ChatMessage *> nowById = unchanged ? beforeById : indexOf(now);

    QList<ChatMessage> merged;
    merged.reserve(loaded.size() + now.size());
    QSet<QString> taken;
    taken.reserve(loaded.size() + now.size());
    for (const ChatMessage &message : loaded) {
        if (taken.contains(message.id)) continue;
        const ChatMessage *current = nowById.value(message.id);
        const ChatMessage *earlier = beforeById.value(message.id);
        if (!current && earlier) continue; // removed (or replaced by its echo) during the load
        taken.insert(message.id);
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
            taken.insert(message.id);
            merged.append(message);
        }
    orderNewestFirst(merged);
    return merged;
}

QCoro::Task<QList<ChatMessage>> mergeLoadedHistoryOnWorker(QList<ChatMessage> before, QList<ChatMessage> loaded,
                                                           QList<ChatMessage> now) {
    co_return co_await runInBackground(&mergeLoadedHistory, std::move(before), std::move(loaded), std::move(now));
}

} // namespace cv::chat
