/*
 * Hands each half of a chat list entry to its own record and lets the entry stand for its partner:
 * equality and hash ignore the newest message, so a new message leaves the entry the same in a
 * set.
 */
#include "domain/models/chat_partner.h"

#include "domain/models/device_id_source.h"
#include "domain/models/record_json.h"

namespace cv {

ChatPartner ChatPartner::fromJson(const Json &json, const std::optional<QString> &ownDeviceId) {
    records::requireObject(json, "ChatPartner");
    ChatPartner entry;
    entry.partner = Identity::fromJson(records::requiredObject(json, "partner"));
    entry.lastMessage = ChatMessage::fromJson(records::requiredObject(json, "last_message"), ownDeviceId);
    return entry;
}

ChatPartner ChatPartner::fromJson(const Json &json) { return fromJson(json, DeviceIdSource::current()); }

Json ChatPartner::toJson() const {
    Json out = Json::object();
    out["partner"] = partner.toJson();
    out["last_message"] = lastMessage.toJson();
    return out;
}

QString ChatPartner::toString() const { return QStringLiteral("ChatPartner(partner: ") + partner.nickname + ")"; }

// Must use no more than operator== compares, or equal entries would hash apart.
size_t qHash(const ChatPartner &entry, size_t seed) { return qHash(entry.partner, seed); }

} // namespace cv
