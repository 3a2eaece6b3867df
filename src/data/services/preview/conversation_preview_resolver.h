#pragma once
// Finds the readable text of a conversation's last message for a list
// preview when the server only has it encrypted: first in the text this device
// kept in its encrypted history, then in the newest entry of the server
// archive. Holds no state besides the two services.

#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/history/archive_service.h"
#include "data/services/history/message_store.h"

namespace cv {

class ConversationPreviewResolver {
public:
    ConversationPreviewResolver(std::shared_ptr<MessageStore> store, std::shared_ptr<ArchiveService> archive);

    // The usable text of message `messageId` of the conversation, or none.
    // Raises when the entry found holds a "content" that is not a text.
    QCoro::Task<std::optional<QString>> resolveById(QString conversationKey, QString messageId);

private:
    std::shared_ptr<MessageStore> _store;
    std::shared_ptr<ArchiveService> _archive;
};

} // namespace cv
