/*
 * Maps an identity to and from the backend's JSON, field by field. The two directions are not
 * mirror images: an identity read back from toJson has lost its pending images and its account
 * uuid. Equality and hash rest on the id alone, whatever the other fields hold.
 */
#include "domain/models/identity.h"

#include <QHash>

#include "domain/models/record_json.h"

namespace cv {

Identity Identity::fromJson(const Json &json) {
    records::requireObject(json, "Identity");
    Identity identity;
    identity.id = json::idText(json, "id");
    identity.nickname = json::string(json, "nickname");
    identity.gender = json::string(json, "gender");
    identity.age = json::optionalInteger(json, "age");
    if (auto zemis = json::array(json, "zemis")) {
        for (const Json &item : *zemis)
            identity.zemis << zemi::fromId(json::scalarText(item));
    }
    identity.shareLocation = json::boolean(json, "share_location");
    identity.ghostMode = json::boolean(json, "ghost_mode");
    identity.duration = json::string(json, "duration");
    identity.imageUrls = json::stringList(json, "image_urls");
    // The const operator[] must not be used with a missing key, so contains() goes first.
    if (json.contains("pending_images")) identity.pendingImages = PendingImage::listFromJson(json["pending_images"]);
    identity.expiresAt = records::optionalTime(json, "expires_at");
    identity.distance = json::optionalNumber(json, "distance");
    identity.userUuid = json::idText(json, "user_uuid");
    identity.customColor = json::optionalString(json, "custom_color");
    return identity;
}

Json Identity::toJson() const {
    Json out = Json::object();
    out["id"] = json::orNull(id);
    out["nickname"] = records::textJson(nickname);
    out["gender"] = records::textJson(gender);
    out["age"] = age ? Json(*age) : Json(nullptr);
    Json zemiIds = Json::array();
    for (ZemiType z : zemis)
        zemiIds.push_back(zemi::id(z).toStdString());
    out["zemis"] = zemiIds;
    out["share_location"] = shareLocation;
    out["ghost_mode"] = ghostMode;
    out["duration"] = records::textJson(duration);
    Json urls = Json::array();
    for (const QString &url : imageUrls)
        urls.push_back(url.toStdString());
    out["image_urls"] = urls;
    out["expires_at"] = records::timeOrNull(expiresAt);
    // Unset distance and colour leave their keys out, whereas an unset age is written as null.
    if (distance) out["distance"] = *distance;
    if (customColor) out["custom_color"] = records::textJson(*customColor);
    return out;
}

QString Identity::toString() const {
    // Both values go in with one arg() call, so a "%2" inside the id is not taken for the
    // nickname's place.
    return QStringLiteral("Identity(id: %1, nickname: %2)").arg(id.value_or(QStringLiteral("null")), nickname);
}

size_t qHash(const Identity &identity, size_t seed) {
    // Two identities without an id compare equal, so they must share one hash, here that of 0.
    return identity.id ? ::qHash(*identity.id, seed) : ::qHash(0, seed);
}

} // namespace cv
