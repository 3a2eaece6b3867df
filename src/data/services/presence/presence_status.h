#pragma once
// Whether a user is connected now and, when known, when they last were. The
// REST answers and the presence topic frames carry the same JSON object.

#include <optional>

#include "util/date_time.h"
#include "util/json.h"

namespace cv {

struct PresenceStatus {
    bool online = false;
    std::optional<DateTime> lastSeen;

    // "online" missing or null reads as offline (another type raises
    // JsonTypeError); "last_seen" that is not a parsable ISO-8601 text reads
    // as unknown.
    static PresenceStatus fromJson(const Json &object);

    bool operator==(const PresenceStatus &) const = default;
};

} // namespace cv
