/*
 * Builds Safespace messages from server JSON, from the local store and from roulette chats, and
 * turns them into store JSON or chat messages. The MessageFields base holds what both message
 * types share and is copied as one part, while id, content and timestamp are set separately. The
 * server reader takes content from the envelope picked for this device; the store reader takes it
 * from the "content" key and leaves encrypted false.
 */
#include "domain/models/safe_space_message.h"

#include "domain/models/device_id_source.h"
#include "domain/models/message_envelope.h"
#include "domain/models/record_json.h"

namespace cv {

namespace {
// The keys that the server and store forms share.
void readCommon(SafeSpaceMessage &message, const Json &json) {
    // The cast limits the assignment to the base part, so members of SafeSpaceMessage itself that
    // were set earlier, such as id and content, keep their values.
    static_cast<MessageFields &>(message) = MessageFields::read(json);
    message.isMine = json::boolean(json, "is_mine");
}
} // namespace

SafeSpaceMessage SafeSpaceMessage::fromJson(const Json &json, const std::optional<QString> &ownDeviceId) {
    records::requireObject(json, "SafeSpaceMessage");
    SafeSpaceMessage message;
    message.id = json::idTextOr(json, "id");
    message.timestamp = records::requiredTime(json, "timestamp");
    readCommon(message, json);
    message.senderDeviceId = json::optionalString(json, "sender_device_id");
    message.partnerUuid = json::optionalString(json, "partner_uuid");
    // Without an envelope for this device the content stays empty and no ratchet header is set.
    const auto envelope = pickOwnEnvelope(json, ownDeviceId);
    if (envelope) {
        message.content = envelope->ciphertext;
        message.ratchetHeader = envelope->ratchetHeader;
    }
    // Must follow readCommon, which fills deletedForAll. A message deleted for all counts as not
    // encrypted even when an envelope was found.
    message.encrypted = envelope.has_value() && !message.deletedForAll;
    return message;
}

SafeSpaceMessage SafeSpaceMessage::fromJson(const Json &json) { return fromJson(json, DeviceIdSource::current()); }

SafeSpaceMessage SafeSpaceMessage::fromStoreJson(const Json &json) {
    records::requireObject(json, "SafeSpaceMessage");
    SafeSpaceMessage message;
    message.id = records::requiredString(json, "id");
    message.timestamp = records::requiredTime(json, "timestamp");
    message.content = json::string(json, "content");
    readCommon(message, json);
    // Read from the store form only; the server reader leaves the file key unset.
    message.fileKey = json::optionalString(json, "file_key");
    return message;
}

Json SafeSpaceMessage::toStoreJson() const {
    Json out = Json::object();
    out["id"] = records::textJson(id);
    out["content"] = records::textJson(content);
    out["is_mine"] = isMine;
    out["is_read"] = isRead;
    out["timestamp"] = records::textJson(timestamp.toIso8601());
    out["message_type"] = records::textJson(messageType);
    out["reply_to_id"] = json::orNull(replyToId);
    out["reply_to"] = replyTo ? replyTo->toJson() : Json(nullptr);
    out["is_one_time"] = isOneTime;
    out["is_one_time_viewed"] = isOneTimeViewed;
    out["reactions"] = MessageReaction::listToJson(reactions);
    out["file_key"] = json::orNull(fileKey);
    out["edited_at"] = records::timeOrNull(editedAt);
    out["deleted_for_all"] = deletedForAll;
    return out;
}

SafeSpaceMessage SafeSpaceMessage::copyWith(const Changes &changes) const { return withSharedChanges(*this, changes); }

ChatMessage SafeSpaceMessage::toChatMessage(const QString &ownIdentityId, const QString &partnerIdentityId) const {
    ChatMessage message;
    // The prefix goes in front of whatever id is there: "42" becomes "safespace_42", and the
    // roulette id "roulette_42" becomes "safespace_roulette_42".
    message.id = QStringLiteral("safespace_") + id;
    message.senderId = isMine ? ownIdentityId : partnerIdentityId;
    message.recipientId = isMine ? partnerIdentityId : ownIdentityId;
    static_cast<MessageFields &>(message) = *this;
    message.content = content;
    message.timestamp = timestamp;
    message.fileKey = fileKey;
    message.encrypted = false;
    message.sendStatus = SendStatus::sent;
    message.isSafespace = true;
    return message;
}

SafeSpaceMessage SafeSpaceMessage::fromRouletteChat(const ChatMessage &chat, bool isMine) {
    SafeSpaceMessage message;
    message.id = QStringLiteral("roulette_") + chat.id;
    // Has to come before the two resets below, or the copy would bring the chat's one-time flags
    // back.
    static_cast<MessageFields &>(message) = chat;
    message.isOneTime = false;
    message.isOneTimeViewed = false;
    message.content = chat.content;
    message.timestamp = chat.timestamp;
    message.senderDeviceId = chat.senderDeviceId;
    message.isMine = isMine;
    message.isRouletteHistory = true;
    return message;
}

} // namespace cv
