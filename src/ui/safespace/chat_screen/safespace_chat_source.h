#pragma once
// What the Safespace chat screen needs of its conversation. The program
// hands in SafeSpaceChatController (controllerChatSource); the gallery and
// the widget tests hand in their own conversations, so the screen can be
// shown and driven without a server.

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "domain/models/match.h"
#include "domain/models/reply_preview.h"
#include "domain/models/safe_space_message.h"
#include "ui/chatkit/engine/base_chat_controller.h"

namespace cv::chat {
class SafeSpaceChatController;
}

namespace cv::safespace {

class SafespaceChatSource {
public:
    using ListenerId = quint64;
    virtual ~SafespaceChatSource() = default;

    virtual const Match &match() const = 0;
    virtual bool isLoaded() const = 0;
    virtual bool isEmpty() const = 0;
    virtual bool isPartnerTyping() const = 0;
    // Newest first: the Safespace messages, then the roulette history.
    virtual QList<SafeSpaceMessage> visibleMessages() const = 0;
    virtual bool canLoadMore() const = 0;
    virtual void loadMore() = 0;
    virtual std::optional<ReplyPreview> replyingTo() const = 0;
    // The last failure to show (empty once a send went through).
    virtual QString lastError() const = 0;
    virtual bool canEdit(const SafeSpaceMessage &message) const = 0;
    virtual bool canDeleteForEveryone(const SafeSpaceMessage &message) const = 0;

    virtual QCoro::Task<chat::SendResult> sendMessage(QString text) = 0;
    virtual QCoro::Task<chat::SendResult> sendImage(chat::PickedFile file, bool isOneTime) = 0;
    virtual QCoro::Task<chat::SendResult> sendVoice(QString filePath) = 0;
    virtual QCoro::Task<void> editMessage(QString messageId, QString text) = 0;
    virtual void deleteForEveryone(const QString &messageId) = 0;
    virtual void deleteMessageLocally(const QString &messageId) = 0;
    virtual void setReply(const SafeSpaceMessage &message) = 0;
    virtual void clearReply() = 0;
    virtual void sendReaction(const QString &messageId, const QString &emoji) = 0;
    virtual void handleTyping(const QString &text) = 0;
    virtual QCoro::Task<void> markOneTimeViewed(QString messageId) = 0;
    virtual std::optional<QString> buildReportContext() const = 0;

    // Run when the partner ended the match; the screen closes its own page.
    virtual void setCloseHandler(std::function<void()> close) = 0;
    virtual ListenerId addListener(std::function<void()> listener) = 0;
    virtual void removeListener(ListenerId id) = 0;
    // Ends the conversation (a pending save is written at once).
    virtual void dispose() = 0;
};

std::shared_ptr<SafespaceChatSource> controllerChatSource(std::shared_ptr<chat::SafeSpaceChatController> controller);

} // namespace cv::safespace
