#include "ui/chatkit/screen/base_chat_rules.h"

#include <algorithm>

#include "util/async.h"

namespace cv::ui {

ChatRules baseChatRules(std::weak_ptr<chat::BaseChatController> chat) {
    ChatRules rules;
    rules.canEdit = [chat](const ChatMessage &m) {
        const auto c = chat.lock();
        return c && c->canEdit(m);
    };
    rules.canDeleteForEveryone = [chat](const ChatMessage &m) {
        const auto c = chat.lock();
        return c && c->canDeleteForEveryone(m);
    };
    rules.canRetry = [chat](const ChatMessage &m) {
        const auto c = chat.lock();
        return c && c->canRetry(m);
    };
    rules.react = [chat](const ChatMessage &m, const QString &emoji) {
        if (const auto c = chat.lock()) c->sendReaction(m.id, emoji);
    };
    rules.reply = [chat](const ChatMessage &m) {
        const auto c = chat.lock();
        if (!c) return;
        c->setReply(m);
        // The composer shows the quote at once, before the screen focuses it.
        c->flushNotifications();
    };
    rules.deleteForMe = [chat](const QStringList &ids) {
        if (const auto c = chat.lock())
            for (const QString &id : ids)
                c->deleteMessageLocally(id);
    };
    rules.deleteForEveryone = [chat](const QStringList &ids) {
        if (const auto c = chat.lock())
            for (const QString &id : ids)
                c->deleteForEveryone(id);
    };
    rules.oneTimeViewed = [chat](const QString &id) {
        if (const auto c = chat.lock())
            startDetached(c->markOneTimeViewed(id), QStringLiteral("Mark one-time image viewed"));
    };
    rules.retry = [chat](const QString &id) {
        if (const auto c = chat.lock()) startDetached(c->retrySend(id), QStringLiteral("Retry send"));
    };
    rules.isLoaded = [chat](const QString &id) {
        const auto c = chat.lock();
        if (!c) return false;
        const QList<ChatMessage> shown = c->visibleMessages();
        return std::any_of(shown.begin(), shown.end(), [&id](const ChatMessage &m) { return m.id == id; });
    };
    // The controller decides (see BaseChatController::canLoadMore): only it
    // knows which conversation it pages, whether it has a partner and
    // whether it is still open.
    rules.canLoadMore = [chat] {
        const auto c = chat.lock();
        return c && c->canLoadMore();
    };
    // The rows follow with the controller's notification; a jump waits for them.
    rules.loadMore = [chat] {
        if (const auto c = chat.lock()) c->loadMore();
    };
    return rules;
}

} // namespace cv::ui
