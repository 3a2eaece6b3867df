#include "data/services/preview/conversation_preview_resolver.h"

#include "util/chat_markers.h"

namespace cv {

namespace {

bool hasId(const Json &object, const QString &messageId) {
    return object.is_object() && json::idText(object, "id") == std::optional<QString>(messageId);
}

} // namespace

ConversationPreviewResolver::ConversationPreviewResolver(std::shared_ptr<MessageStore> store,
                                                         std::shared_ptr<ArchiveService> archive)
    : _store(std::move(store)), _archive(std::move(archive)) {}

QCoro::Task<std::optional<QString>> ConversationPreviewResolver::resolveById(QString conversationKey,
                                                                             QString messageId) {
    auto store = _store;
    auto archive = _archive;
    const std::optional<std::vector<Json>> stored = co_await store->load(conversationKey);
    if (stored) {
        for (const Json &object : *stored) {
            if (!hasId(object, messageId)) continue;
            // What this device kept is final: a placeholder here means the
            // message could not be read when it arrived.
            const std::optional<QString> content = json::optionalString(object, "content");
            if (ChatMarkers::isUsablePreview(content)) co_return content;
            co_return std::nullopt;
        }
    }
    // Only the newest archived entry can be the conversation's last message.
    const std::vector<Json> newest = co_await archive->fetch(conversationKey, std::nullopt, 1);
    if (newest.empty() || !hasId(newest.front(), messageId)) co_return std::nullopt;
    const std::optional<QString> content = json::optionalString(newest.front(), "content");
    if (ChatMarkers::isUsablePreview(content)) co_return content;
    co_return std::nullopt;
}

} // namespace cv
