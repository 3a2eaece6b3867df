// Catching up after the connection came back: frames sent while it was down
// are lost, so the chat takes what it missed from the server's history. Each
// message goes the way of a live frame (recognised by id, decrypted once, in
// its place by time), so a frame of the same message arriving meanwhile is
// not decrypted a second time.

#include <algorithm>

#include "ui/chatkit/engine/base_chat_controller.h"

namespace cv::chat {

QCoro::Task<void> BaseChatController::receiveMissed(QList<ChatMessage> fetched) {
    if (isDisposed()) co_return;
    std::stable_sort(fetched.begin(), fetched.end(),
                     [](const ChatMessage &a, const ChatMessage &b) { return a.timestamp < b.timestamp; });
    bool changed = false;
    std::vector<QCoro::Task<void>> arriving;
    for (const ChatMessage &message : std::as_const(fetched)) {
        const int index = messageIndexById(message.id);
        if (index < 0) {
            // Started in server order: the session layer reads one device's
            // messages in call order.
            arriving.push_back(receiveMessage(message));
            continue;
        }
        const ChatMessage &held = messages()[index];
        if (message.deletedForAll && !held.deletedForAll) {
            const ChatMessage tombstone = held.copyWith({.content = QString(),
                                                         .deletedForAll = true,
                                                         .encrypted = false,
                                                         .reactions = QList<MessageReaction>()});
            replaceMessage(index, tombstone);
            persistChanged(tombstone);
            changed = true;
        }
    }
    if (changed) notifyListeners();
    for (QCoro::Task<void> &task : arriving)
        co_await std::move(task);
}

} // namespace cv::chat
