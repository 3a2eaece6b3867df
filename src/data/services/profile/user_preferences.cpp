/*
 * Converts the match filters between the backend's JSON keys and the struct, in both directions.
 */
#include "data/services/profile/user_preferences.h"

namespace cv {

UserPreferences UserPreferences::fromJson(const Json &json) {
    if (!json.is_object()) throw JsonTypeError("UserPreferences: not an object");
    UserPreferences preferences;
    preferences.zemis = json::stringList(json, "filter_zemis");
    // A missing gender falls back to "Everyone", which is also the field's default.
    preferences.gender = json::string(json, "filter_gender", QString::fromLatin1(kEveryone));
    preferences.maxDistance = json::optionalInteger(json, "filter_max_distance");
    preferences.showInactive = json::boolean(json, "filter_show_inactive");
    return preferences;
}

Json UserPreferences::toJson() const {
    Json out = Json::object();
    Json zemiIds = Json::array();
    for (const auto &zemi : zemis)
        zemiIds.push_back(zemi);
    out["filter_zemis"] = zemiIds;
    out["filter_gender"] = gender;
    // No limit is written as an explicit null, so the key is present in every save; 50 is written
    // as 50.
    out["filter_max_distance"] = maxDistance ? Json(*maxDistance) : Json(nullptr);
    out["filter_show_inactive"] = showInactive;
    return out;
}

} // namespace cv
