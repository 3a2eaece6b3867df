/*
 * Fills the shared message fields from one JSON object, handing the nested reply and reactions to
 * their own readers.
 */
#include "domain/models/message_fields.h"

#include "domain/models/record_json.h"

namespace cv {

MessageFields MessageFields::read(const Json &json) {
    MessageFields fields;
    fields.isRead = json::boolean(json, "is_read");
    fields.messageType = json::string(json, "message_type", QStringLiteral("TEXT"));
    fields.replyToId = json::idText(json, "reply_to_id");
    if (auto reply = json::object(json, "reply_to")) fields.replyTo = ReplyPreview::fromJson(*reply);
    fields.isOneTime = json::boolean(json, "is_one_time");
    fields.isOneTimeViewed = json::boolean(json, "is_one_time_viewed");
    // An explicit null goes on to listFromJson, which takes it as an empty list; a missing key
    // leaves the default, also empty.
    const auto reactions = json.find("reactions");
    if (reactions != json.end()) fields.reactions = MessageReaction::listFromJson(*reactions);
    fields.editedAt = records::optionalTime(json, "edited_at");
    fields.deletedForAll = json::boolean(json, "deleted_for_all");
    return fields;
}

} // namespace cv
