/*
 * Converts a quoted message to and from JSON. Both directions use the same six keys, so a key
 * added to one needs adding to the other.
 */
#include "domain/models/reply_preview.h"

#include "domain/models/record_json.h"

namespace cv {

ReplyPreview ReplyPreview::fromJson(const Json &json) {
    records::requireObject(json, "ReplyPreview");
    ReplyPreview preview;
    preview.id = json::idTextOr(json, "id");
    preview.content = json::string(json, "content");
    // The assignment replaces the member's initial TEXT, so the same fallback is given here;
    // change both together.
    preview.messageType = json::string(json, "message_type", QStringLiteral("TEXT"));
    preview.senderId = json::string(json, "sender_id");
    preview.encrypted = json::boolean(json, "encrypted");
    preview.deleted = json::boolean(json, "deleted");
    return preview;
}

Json ReplyPreview::toJson() const {
    Json out = Json::object();
    out["id"] = records::textJson(id);
    out["content"] = records::textJson(content);
    out["message_type"] = records::textJson(messageType);
    out["sender_id"] = records::textJson(senderId);
    out["encrypted"] = encrypted;
    out["deleted"] = deleted;
    return out;
}

} // namespace cv
