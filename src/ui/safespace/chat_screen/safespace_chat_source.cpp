/*
 * Connects the Safespace chat screen's interface to the controller that really runs the
 * conversation. ControllerSource holds one shared pointer and passes each call straight on, so no
 * state, check or cache lives here and the screen reads what the controller holds at that moment.
 * Arguments taken by value are moved through, and results come back unchanged. Callers reach the
 * adapter only through controllerChatSource, since the class is local to this file.
 */
#include "ui/safespace/chat_screen/safespace_chat_source.h"

#include "ui/safespace/safe_space_chat_controller.h"

namespace cv::safespace {

namespace {

// Shares ownership of the controller, which therefore lives at least as long as the adapter. The
// pointer is used unchecked, so it must not be null.
class ControllerSource final : public SafespaceChatSource {
public:
    explicit ControllerSource(std::shared_ptr<chat::SafeSpaceChatController> controller) : _c(std::move(controller)) {}

    const Match &match() const override { return _c->match(); }
    bool isLoaded() const override { return _c->isLoaded(); }
    bool isEmpty() const override { return _c->isEmpty(); }
    bool isPartnerTyping() const override { return _c->isPartnerTyping(); }
    QList<SafeSpaceMessage> visibleMessages() const override { return _c->visibleMessages(); }
    bool canLoadMore() const override { return _c->canLoadMore(); }
    void loadMore() override { _c->loadMore(); }
    std::optional<ReplyPreview> replyingTo() const override { return _c->replyingTo(); }
    QString lastError() const override { return _c->lastError(); }
    bool canEdit(const SafeSpaceMessage &message) const override { return _c->canEdit(message); }
    bool canDeleteForEveryone(const SafeSpaceMessage &message) const override {
        return _c->canDeleteForEveryone(message);
    }
    // The task methods are plain functions, not coroutines: the controller's own task is handed
    // back, with no second coroutine frame in between.
    QCoro::Task<chat::SendResult> sendMessage(QString text) override { return _c->sendMessage(std::move(text)); }
    QCoro::Task<chat::SendResult> sendImage(chat::PickedFile file, bool isOneTime) override {
        return _c->sendImage(std::move(file), isOneTime);
    }
    QCoro::Task<chat::SendResult> sendVoice(QString filePath) override { return _c->sendVoice(std::move(filePath)); }
    QCoro::Task<void> editMessage(QString messageId, QString text) override {
        return _c->editMessage(std::move(messageId), std::move(text));
    }
    void deleteForEveryone(const QString &messageId) override { _c->deleteForEveryone(messageId); }
    void deleteMessageLocally(const QString &messageId) override { _c->deleteMessageLocally(messageId); }
    void setReply(const SafeSpaceMessage &message) override { _c->setReply(message); }
    void clearReply() override { _c->clearReply(); }
    void sendReaction(const QString &messageId, const QString &emoji) override { _c->sendReaction(messageId, emoji); }
    void handleTyping(const QString &text) override { _c->handleTyping(text); }
    QCoro::Task<void> markOneTimeViewed(QString messageId) override {
        return _c->markOneTimeViewed(std::move(messageId));
    }
    std::optional<QString> buildReportContext() const override { return _c->buildReportContext(); }
    void setCloseHandler(std::function<void()> close) override { _c->setCloseHandler(std::move(close)); }
    ListenerId addListener(std::function<void()> listener) override { return _c->addListener(std::move(listener)); }
    void removeListener(ListenerId id) override { _c->removeListener(id); }
    // Ends the conversation but keeps the pointer, so later calls such as removeListener still
    // reach a live object.
    void dispose() override { _c->dispose(); }

private:
    std::shared_ptr<chat::SafeSpaceChatController> _c;
};

} // namespace

std::shared_ptr<SafespaceChatSource> controllerChatSource(std::shared_ptr<chat::SafeSpaceChatController> controller) {
    return std::make_shared<ControllerSource>(std::move(controller));
}

} // namespace cv::safespace
