/*
 * Turns the JSON object of a presence answer or topic frame into a status, and raises
 * JsonTypeError for anything that is not an object.
 */
#include "data/services/presence/presence_status.h"

namespace cv {

PresenceStatus PresenceStatus::fromJson(const Json &object) {
    if (!object.is_object()) throw JsonTypeError("Presence status is not a JSON object");
    PresenceStatus status;
    status.online = json::boolean(object, "online");
    const auto it = object.find("last_seen");
    if (it != object.end() && it->is_string()) status.lastSeen = DateTime::parse(toQt(it->get<std::string>()));
    return status;
}

} // namespace cv
