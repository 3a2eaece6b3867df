/*
 * Reads a Safespace match for the list, makes changed copies of it and picks the name to show. A
 * missing last message or profile leaves its field empty instead of failing.
 */
#include "domain/models/match.h"

#include "domain/models/device_id_source.h"
#include "domain/models/record_json.h"

namespace cv {

Match Match::fromJson(const Json &json, const std::optional<QString> &ownDeviceId) {
    records::requireObject(json, "Match");
    Match match;
    match.partnerUuid = json::string(json, "partner_uuid");
    match.partnerNickname = json::string(json, "partner_nickname");
    match.partnerImageUrl = json::optionalString(json, "partner_image_url");
    match.isPartnerOnline = json::boolean(json, "is_partner_online");
    if (auto last = json::object(json, "last_message"))
        match.lastMessage = SafeSpaceMessage::fromJson(*last, ownDeviceId);
    match.unreadCount = json::integer(json, "unread_count");
    match.matchedAt = records::requiredTime(json, "matched_at");
    if (auto profile = json::object(json, "profile")) match.profile = RevealProfile::fromJson(*profile);
    match.revealPending = json::boolean(json, "reveal_pending");
    match.partnerIdentityUuid = json::optionalString(json, "partner_identity_uuid");
    return match;
}

Match Match::fromJson(const Json &json) { return fromJson(json, DeviceIdSource::current()); }

// Since none means "keep", a copy can replace the last message but cannot clear it.
Match Match::copyWith(const Changes &changes) const {
    Match copy = *this;
    if (changes.lastMessage) copy.lastMessage = changes.lastMessage;
    if (changes.revealPending) copy.revealPending = *changes.revealPending;
    return copy;
}

QString Match::displayName() const {
    // While the reveal is pending the nickname stays, even if the profile already holds a name; a
    // missing or empty name falls back to it as well.
    if (revealPending || !profile || !profile->name || profile->name->isEmpty()) return partnerNickname;
    return *profile->name;
}

} // namespace cv
