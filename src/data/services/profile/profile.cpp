/*
 * Builds a profile from the backend's JSON; a wrong shape raises, which
 * ProfileService::loadProfile reports as a failed load.
 */
#include "data/services/profile/profile.h"

namespace cv {

Profile Profile::fromJson(const Json &json) {
    if (!json.is_object()) throw JsonTypeError("Profile: not an object");
    (void)json::optionalString(json, "uuid");
    Profile profile;
    profile.name = json::string(json, "name");
    profile.age = json::optionalInteger(json, "age");
    // The single address is looked at only when no list was found, so the two are never mixed.
    if (const auto urls = json::array(json, "image_urls")) {
        for (const auto &url : *urls)
            profile.imageUrls << json::scalarText(url);
    } else if (const auto single = json::optionalString(json, "image_url")) {
        profile.imageUrls << *single;
    }
    if (const auto pending = json::array(json, "pending_images"))
        profile.pendingImages = PendingImage::listFromJson(*pending);
    return profile;
}

} // namespace cv
