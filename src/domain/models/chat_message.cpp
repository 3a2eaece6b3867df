/*
 * Converts messages between JSON and ChatMessage and supplies the copy, temporary-id, text and
 * hash helpers. The server reader takes the content from the envelope picked for this device and
 * leaves it encrypted. The store reader takes the content directly, along with the file key and
 * delivery state that toJson writes.
 */
#include "domain/models/chat_message.h"

#include <QHash>

#include "domain/models/device_id_source.h"
#include "domain/models/message_envelope.h"
#include "domain/models/record_json.h"

namespace cv {

ChatMessage ChatMessage::fromJson(const Json &json, const std::optional<QString> &ownDeviceId) {
    records::requireObject(json, "ChatMessage");
    ChatMessage message;
    message.id = json::idTextOr(json, "id");
    message.senderId = records::requiredString(json, "sender_id");
    message.recipientId = records::requiredString(json, "recipient_id");
    message.timestamp = records::requiredTime(json, "timestamp");
    // The cast assigns only the base part, so the fields set above survive. It must run before the
    // encrypted flag is worked out, which needs deletedForAll.
    static_cast<MessageFields &>(message) = MessageFields::read(json);
    message.senderDeviceId = json::optionalString(json, "sender_device_id");
    const auto envelope = pickOwnEnvelope(json, ownDeviceId);
    // Without an envelope for this device, content stays empty and encrypted stays false.
    if (envelope) {
        message.content = envelope->ciphertext;
        message.ratchetHeader = envelope->ratchetHeader;
    }
    // A tombstone never counts as encrypted.
    message.encrypted = envelope.has_value() && !message.deletedForAll;
    return message;
}

ChatMessage ChatMessage::fromJson(const Json &json) { return fromJson(json, DeviceIdSource::current()); }

// The encrypted flag, ratchet header and sender device id that toJson writes are not read back, so
// a loaded message has encrypted false.
ChatMessage ChatMessage::fromStoreJson(const Json &json) {
    records::requireObject(json, "ChatMessage");
    ChatMessage message;
    message.id = records::requiredString(json, "id");
    message.senderId = records::requiredString(json, "sender_id");
    message.recipientId = records::requiredString(json, "recipient_id");
    message.timestamp = records::requiredTime(json, "timestamp");
    message.content = json::string(json, "content");
    static_cast<MessageFields &>(message) = MessageFields::read(json);
    message.fileKey = json::optionalString(json, "file_key");
    const auto it = json.find("send_status");
    // A missing or non-string status keeps the default, sent.
    if (it != json.end() && it->is_string()) message.sendStatus = send_status::fromName(toQt(it->get<std::string>()));
    return message;
}

Json ChatMessage::toJson() const {
    Json out = Json::object();
    out["id"] = records::textJson(id);
    out["sender_id"] = records::textJson(senderId);
    out["recipient_id"] = records::textJson(recipientId);
    out["content"] = records::textJson(content);
    out["timestamp"] = records::textJson(timestamp.toIso8601());
    out["is_read"] = isRead;
    out["message_type"] = records::textJson(messageType);
    out["reply_to_id"] = json::orNull(replyToId);
    out["reply_to"] = replyTo ? replyTo->toJson() : Json(nullptr);
    out["is_one_time"] = isOneTime;
    out["is_one_time_viewed"] = isOneTimeViewed;
    out["reactions"] = MessageReaction::listToJson(reactions);
    out["encrypted"] = encrypted;
    out["ratchet_header"] = json::orNull(ratchetHeader);
    out["sender_device_id"] = json::orNull(senderDeviceId);
    out["send_status"] = records::textJson(send_status::name(sendStatus));
    out["file_key"] = json::orNull(fileKey);
    out["edited_at"] = records::timeOrNull(editedAt);
    out["deleted_for_all"] = deletedForAll;
    return out;
}

ChatMessage ChatMessage::copyWith(const Changes &changes) const {
    ChatMessage copy = withSharedChanges(*this, changes);
    if (changes.sendStatus) copy.sendStatus = *changes.sendStatus;
    return copy;
}

bool ChatMessage::isTemporaryId(const QString &id) {
    bool ok = false;
    const qlonglong value = id.toLongLong(&ok);
    // "1700000000000" is temporary; "48213" and exactly 1000000000000 are not. Text that is no
    // number, or overflows 64 bits, leaves ok false and so is not temporary either.
    return ok && value > 1'000'000'000'000LL;
}

bool ChatMessage::isTemporary() const { return isTemporaryId(id); }

QString ChatMessage::toString() const {
    // One arg call with all four values fills the markers in a single pass, so a "%1" inside the
    // message text is not replaced.
    return QStringLiteral("ChatMessage(id: %1, from: %2, type: %3, content: %4)")
        .arg(id, senderId, messageType, content);
}

// Uses the same three fields as operator==, so equal messages hash alike. A field added to one
// must be considered for the other.
size_t qHash(const ChatMessage &message, size_t seed) {
    return ::qHash(message.id, seed) ^ ::qHash(message.senderId, seed) ^ ::qHash(message.recipientId, seed);
}

} // namespace cv
