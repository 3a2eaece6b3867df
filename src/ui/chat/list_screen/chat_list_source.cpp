/*
 * Adapts ChatListController to the ChatListSource interface. Reads go straight to the controller
 * and its change signal is passed on, so no copy of the list is kept here that could go stale.
 */
#include "ui/chat/list_screen/chat_list_source.h"

#include "ui/chat/chat_list_controller.h"

namespace cv::chat {

namespace {

// Free functions on purpose: a member coroutine would keep only a bare this pointer, while these
// copy the shared pointer into their frame.
QCoro::Task<void> bindList(std::shared_ptr<ChatListController> controller, Identity identity) {
    co_await controller->bind(std::move(identity));
}
QCoro::Task<void> deleteFromList(std::shared_ptr<ChatListController> controller, QString partnerId) {
    co_await controller->deleteChat(std::move(partnerId));
}

class ControllerSource final : public ChatListSource {
public:
    // The controller must not be null, as every read dereferences it. The shared pointer also
    // keeps the references returned by the getters from outliving their owner while this source
    // exists.
    explicit ControllerSource(std::shared_ptr<ChatListController> controller) : _controller(std::move(controller)) {
        connect(_controller.get(), &ChatListController::changed, this, &ChatListSource::changed);
    }
    const QList<ChatPartner> &chats() const override { return _controller->chats(); }
    bool isLoading() const override { return _controller->isLoading(); }
    const QMap<QString, QString> &previews() const override { return _controller->previews(); }
    const std::optional<Identity> &identity() const override { return _controller->identity(); }
    // The tasks hold the controller, so they finish even after the page is gone.
    QCoro::Task<void> bind(Identity identity) override { return bindList(_controller, std::move(identity)); }
    QCoro::Task<void> deleteChat(QString partnerId) override {
        return deleteFromList(_controller, std::move(partnerId));
    }

private:
    std::shared_ptr<ChatListController> _controller;
};

} // namespace

std::shared_ptr<ChatListSource> chatListSourceOf(std::shared_ptr<ChatListController> controller) {
    return std::make_shared<ControllerSource>(std::move(controller));
}

} // namespace cv::chat
