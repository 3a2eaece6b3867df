#pragma once
// What the chat list page reads and asks of the conversations: in the
// program the application-wide ChatListController, in the gallery a fixed
// list.

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "domain/models/chat_partner.h"
#include "domain/models/identity.h"

namespace cv::chat {

class ChatListController;

class ChatListSource : public QObject {
    Q_OBJECT
public:
    ~ChatListSource() override = default;

    virtual const QList<ChatPartner> &chats() const = 0;
    virtual bool isLoading() const = 0;
    // Partner identity id to preview text.
    virtual const QMap<QString, QString> &previews() const = 0;
    // The identity the list is bound to.
    virtual const std::optional<Identity> &identity() const = 0;
    virtual QCoro::Task<void> bind(Identity identity) = 0;
    virtual QCoro::Task<void> deleteChat(QString partnerId) = 0;

signals:
    void changed();
};

// The page's view of the application-wide list.
std::shared_ptr<ChatListSource> chatListSourceOf(std::shared_ptr<ChatListController> controller);

} // namespace cv::chat
