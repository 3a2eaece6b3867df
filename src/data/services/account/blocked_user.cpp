/*
 * Builds a blocked-list entry from one JSON object and throws JsonTypeError when the object or a
 * required field is absent, so no partly filled entry is returned.
 */
#include "data/services/account/blocked_user.h"

namespace cv {

BlockedUser BlockedUser::fromJson(const Json &json) {
    if (!json.is_object()) throw JsonTypeError("BlockedUser: not an object");
    const auto id = json::optionalString(json, "identity_uuid");
    const auto nickname = json::optionalString(json, "nickname");
    if (!id || !nickname) throw JsonTypeError("BlockedUser: identity_uuid and nickname are required");
    return {*id, *nickname, json::optionalString(json, "gender"), json::stringList(json, "image_urls")};
}

} // namespace cv
