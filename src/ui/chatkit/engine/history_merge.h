#pragma once
// A history load of a chat takes a while (server, decryption, archive), and
// frames and sends keep changing the list meanwhile. This merges the load's
// result with what happened during it, message by message (by id), so
// nothing that arrived or changed during the load disappears, and a readable
// copy is never replaced by a placeholder.

#include <QList>

#include <qcoro/qcorotask.h>

#include "domain/models/chat_message.h"

namespace cv::chat {

// `before`: the list when the load started; `loaded`: the load's result;
// `now`: the list when it ended. Answers the merged list, newest first.
// - a message in `now` that was not in `before`, or changed since, wins over
//   the loaded one (it is newer);
// - a message removed from the list during the load stays removed;
// - between two copies, a placeholder never beats real text.
QList<ChatMessage> mergeLoadedHistory(const QList<ChatMessage> &before, const QList<ChatMessage> &loaded,
                                      const QList<ChatMessage> &now);

// mergeLoadedHistory on a worker thread: for a long conversation the merge
// would hold the UI thread for tens of milliseconds. The lists are shared
// copies, so a change the UI thread makes meanwhile is not seen; the caller
// checks that its list is still the one it passed as `now`.
QCoro::Task<QList<ChatMessage>> mergeLoadedHistoryOnWorker(QList<ChatMessage> before, QList<ChatMessage> loaded,
                                                           QList<ChatMessage> now);

// Sorts newest first, keeping the order of messages with equal times (the
// result of std::stable_sort). Cheap for the usual lists: already in order,
// or in order up to a few messages added at the end.
void orderNewestFirst(QList<ChatMessage> &messages);

// Whether a message has a readable content of its own: not encrypted, not
// empty and not a placeholder.
bool hasRealContent(const ChatMessage &message);

// The fields frames and sends change: content, edit, deletion, reactions,
// read flags, delivery state and media key.
bool sameState(const ChatMessage &a, const ChatMessage &b);

} // namespace cv::chat
