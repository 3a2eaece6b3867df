/*
 * Reads a reveal profile from a JSON object, with optional name, age and image address.
 */
#include "domain/models/reveal_profile.h"

#include "domain/models/record_json.h"

namespace cv {

RevealProfile RevealProfile::fromJson(const Json &json) {
    records::requireObject(json, "RevealProfile");
    RevealProfile profile;
    profile.name = json::optionalString(json, "name");
    profile.age = json::optionalInteger(json, "age");
    profile.imageUrl = json::optionalString(json, "image_url");
    // Called for its type check alone, so the result is dropped.
    json::boolean(json, "is_fallback");
    return profile;
}

} // namespace cv
