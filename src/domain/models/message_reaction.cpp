/*
 * Converts emoji reactions to and from JSON, singly or as a list; the list functions build on the
 * single ones.
 */
#include "domain/models/message_reaction.h"

#include "domain/models/record_json.h"

namespace cv {

MessageReaction MessageReaction::fromJson(const Json &json) {
    records::requireObject(json, "MessageReaction");
    MessageReaction reaction;
    reaction.emoji = records::requiredString(json, "emoji");
    reaction.count = json::integer(json, "count", 1);
    reaction.isMine = json::boolean(json, "is_mine");
    return reaction;
}

Json MessageReaction::toJson() const {
    Json out = Json::object();
    out["emoji"] = records::textJson(emoji);
    out["count"] = count;
    out["is_mine"] = isMine;
    return out;
}

QList<MessageReaction> MessageReaction::listFromJson(const Json &json) {
    QList<MessageReaction> reactions;
    if (json.is_null()) return reactions;
    // Thrown rather than read as empty, unlike PendingImage::listFromJson, so a malformed message
    // does not look like one without reactions.
    if (!json.is_array()) throw JsonTypeError("\"reactions\" must be a list");
    for (const Json &item : json) {
        // Only items of another type are skipped; an object without "emoji" makes fromJson throw,
        // and the whole list fails with it.
        if (item.is_object()) reactions << fromJson(item);
    }
    return reactions;
}

Json MessageReaction::listToJson(const QList<MessageReaction> &reactions) {
    Json out = Json::array();
    for (const MessageReaction &reaction : reactions)
        out.push_back(reaction.toJson());
    return out;
}

} // namespace cv
