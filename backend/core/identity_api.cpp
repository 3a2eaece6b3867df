// The user's identity: read, create (multipart with photos), edit, purge.

#include "core/api.h"
#include "core/stomp_broker.h"

#include <QRegularExpression>
#include <cmath>

namespace cv::backend {

namespace {

constexpr qint64 kTemporaryIdentityMs = 12ll * 3600 * 1000; // "ONE_NIGHT"
const QStringList kZemis = {QStringLiteral("talk"), QStringLiteral("flirt"), QStringLiteral("gaming")};
const QStringList kGenders = {QStringLiteral("M"), QStringLiteral("W"), QStringLiteral("D")};

// Great-circle distance by the haversine formula, from degrees. Rounding can lift the root
// slightly above 1 for opposite points, where asin() would give NaN, hence the cap.
double distanceKm(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kEarthRadiusKm = 6371.0;
    constexpr double kDegree = M_PI / 180.0;
    const double dLat = (lat2 - lat1) * kDegree, dLon = (lon2 - lon1) * kDegree;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * kDegree) * std::cos(lat2 * kDegree) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)));
}

QStringList stringList(const Json &object, const char *key, bool required) {
    auto it = object.find(key);
    // A null value is treated like a missing key: an error if required, otherwise an empty list.
    if (it == object.end() || it->is_null()) {
        if (required) throw HttpError{400, QStringLiteral("Field '%1' is required").arg(QLatin1String(key))};
        return {};
    }
    if (!it->is_array()) throw HttpError{400, QStringLiteral("Field '%1' must be a list").arg(QLatin1String(key))};
    QStringList out;
    for (const Json &item : *it) {
        if (!item.is_string())
            throw HttpError{400, QStringLiteral("Field '%1' must hold strings").arg(QLatin1String(key))};
        out.append(qstr(item.get<std::string>()));
    }
    return out;
}

// Checks and applies the editable fields that create and edit share.
void applyIdentityFields(IdentityRecord &identity, const Json &body) {
    // Throws HttpError 400 at the first field that does not fit. The flags are read after some
    // fields have been assigned, so a throw can leave `identity` half changed; callers therefore
    // pass a record that is not yet stored, or a copy.
    const QString nickname = requireString(body, "nickname").trimmed();
    // The length is taken after trimming and counts UTF-16 units, so a character outside the basic
    // plane, such as many emoji, counts as two.
    if (nickname.isEmpty() || nickname.size() > 32)
        throw HttpError{400, QStringLiteral("Nickname must be 1 to 32 characters")};
    const QString gender = requireString(body, "gender");
    if (!kGenders.contains(gender)) throw HttpError{400, QStringLiteral("Gender must be M, W or D")};
    const auto age = optionalInteger(body, "age");
    if (age && (*age < 18 || *age > 120)) throw HttpError{400, QStringLiteral("Age must be between 18 and 120")};
    QStringList zemis = stringList(body, "zemis", true);
    if (zemis.isEmpty() || zemis.size() > 3) throw HttpError{400, QStringLiteral("Choose one to three zemis")};
    for (const QString &zemi : zemis)
        if (!kZemis.contains(zemi)) throw HttpError{400, QStringLiteral("Unknown zemi: ") + zemi};
    // removeDuplicates() returns how many entries it removed, so anything but 0 means a repeat.
    // The size check above has already counted repeats.
    if (zemis.removeDuplicates() != 0) throw HttpError{400, QStringLiteral("A zemi is listed twice")};
    const auto color = optionalString(body, "custom_color");
    static const QRegularExpression colorShape(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    if (color && !colorShape.match(*color).hasMatch())
        throw HttpError{400, QStringLiteral("custom_color must be # and six hexadecimal digits")};
    const auto latitude = optionalNumber(body, "latitude");
    const auto longitude = optionalNumber(body, "longitude");
    // Latitude and longitude must come together or not at all; one alone is refused, as is a value
    // beyond 90 or 180 degrees either way.
    if (latitude.has_value() != longitude.has_value() || (latitude && std::abs(*latitude) > 90) ||
        (longitude && std::abs(*longitude) > 180))
        throw HttpError{400, QStringLiteral("Invalid location")};

    // An edit replaces these fields as a whole: a missing age or colour clears the stored one, and
    // a missing flag becomes false.
    identity.nickname = nickname;
    identity.gender = gender;
    identity.age = age;
    identity.zemis = zemis;
    identity.shareLocation = optionalBool(body, "share_location").value_or(false);
    identity.ghostMode = optionalBool(body, "ghost_mode").value_or(false);
    identity.customColor = color ? std::optional<QString>(color->toLower()) : std::nullopt;
    // Unlike the fields above, a missing location keeps the coordinates the record already has.
    if (latitude) {
        identity.latitude = latitude;
        identity.longitude = longitude;
    }
}

// The JSON part named `field` of a multipart body, as an object.
Json jsonPart(const QList<MultipartPart> &parts, const char *field) {
    // The first part with this name decides; later ones of the same name are not looked at.
    for (const MultipartPart &part : parts)
        if (part.name == field) return parseJsonObject(part.data);
    throw HttpError{400, QStringLiteral("Part '%1' is required").arg(QLatin1String(field))};
}

// Keeps the files in the order they were sent, which applyImageOrder() relies on to match them to
// their placeholders.
QList<MultipartPart> fileParts(const QList<MultipartPart> &parts) {
    QList<MultipartPart> files;
    for (const MultipartPart &part : parts)
        if (part.name == "files") files.append(part);
    return files;
}

HttpResponse getIdentity(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    return HttpResponse::json(200, renderIdentity(context, context.requireIdentity(account)));
}

HttpResponse createIdentity(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    const QList<MultipartPart> parts = requireMultipart(request);
    const Json body = jsonPart(parts, "identity");
    // An account holds one identity at most, so a second create is answered with 409 before the
    // fields are checked.
    if (context.state.identityOfAccount(account.uuid))
        return HttpResponse::error(409, QStringLiteral("This account already has an identity"));
    IdentityRecord identity;
    identity.id = randomUuid();
    identity.accountUuid = account.uuid;
    identity.createdMs = context.nowMs();
    applyIdentityFields(identity, body);
    // The duration is read only on creation; updateIdentity() leaves both it and the expiry as
    // they were.
    identity.duration = requireString(body, "duration");
    if (identity.duration == QLatin1String("ONE_NIGHT")) {
        // Twelve hours are 43,200,000 ms, counted from the same clock reading as createdMs. A
        // LIFETIME identity has no expiry and is rendered with a null "expires_at".
        identity.expiresAtMs = identity.createdMs + kTemporaryIdentityMs;
    } else if (identity.duration != QLatin1String("LIFETIME")) {
        throw HttpError{400, QStringLiteral("Duration must be ONE_NIGHT or LIFETIME")};
    }
    // Photos are handled after the field checks, so a request refused for its fields adds none.
    for (const MultipartPart &file : fileParts(parts))
        addUploadedPhoto(context, account.uuid, file.data, identity.imageIds, identity.pendingPhotos);
    // The record enters the state only once fields and photos are accepted; an exception before
    // this point leaves the account without an identity.
    context.state.identities.insert(identity.id, identity);
    context.changed();
    return HttpResponse::json(201, renderIdentity(context, identity));
}

HttpResponse updateIdentity(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    const QList<MultipartPart> parts = requireMultipart(request);
    const Json body = jsonPart(parts, "identity");
    // Works on a copy, so an error in the fields or the photo order leaves the stored identity as
    // it was.
    IdentityRecord edited = context.requireIdentity(account);
    applyIdentityFields(edited, body);
    auto order = body.find("image_order");
    if (order == body.end() || !order->is_array())
        throw HttpError{400, QStringLiteral("Field 'image_order' must be a list")};
    // The old id list is the set of photos that may be kept, and the returned list replaces it.
    // Pending photos are passed by reference and may change during the call.
    edited.imageIds =
        applyImageOrder(context, account.uuid, edited.imageIds, *order, fileParts(parts), edited.pendingPhotos);
    context.state.identities[edited.id] = edited;
    context.changed();
    return HttpResponse::json(200, renderIdentity(context, edited));
}

HttpResponse deleteIdentity(BackendContext &context, StompBroker &broker, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    // Deleting also returns the matches that ended with the identity. They are announced below
    // from these records, after the state has changed.
    const QList<MatchRecord> ended = context.state.deleteIdentity(context.requireIdentity(account).id);
    context.changed();
    for (const MatchRecord &match : ended)
        announceUnmatch(broker, match);
    return HttpResponse::noContent();
}

} // namespace

// Builds the JSON form of an identity. `viewer` may be null and matters only for the distance.
Json renderIdentity(const BackendContext &context, const IdentityRecord &identity, const IdentityRecord *viewer) {
    Json zemis = Json::array();
    for (const QString &zemi : identity.zemis)
        zemis.push_back(str(zemi));
    Json images = Json::array();
    for (const QString &id : identity.imageIds)
        images.push_back(str(mediaUrl(context, id)));
    Json out = {{"id", str(identity.id)},
                {"nickname", str(identity.nickname)},
                {"gender", str(identity.gender)},
                {"age", identity.age ? Json(*identity.age) : Json(nullptr)},
                {"zemis", zemis},
                {"share_location", identity.shareLocation},
                {"ghost_mode", identity.ghostMode},
                {"duration", str(identity.duration)},
                {"image_urls", images},
                {"pending_images", renderPendingPhotos(context, identity.pendingPhotos)},
                {"expires_at", identity.expiresAtMs ? Json(isoUtc(*identity.expiresAtMs)) : Json(nullptr)}};
    // A distance appears only if both sides share their location and both have coordinates;
    // otherwise the key is left out rather than set to null.
    if (viewer && viewer->shareLocation && identity.shareLocation && viewer->latitude && viewer->longitude &&
        identity.latitude && identity.longitude) {
        const double km = distanceKm(*viewer->latitude, *viewer->longitude, *identity.latitude, *identity.longitude);
        // Rounds to one decimal: 12.34 km becomes 123.4, then 123, then 12.3.
        out["distance"] = std::round(km * 10) / 10;
    }
    out["user_uuid"] = str(identity.accountUuid);
    // An unset colour leaves the key out, whereas an unset age or expiry is sent as null.
    if (identity.customColor) out["custom_color"] = str(*identity.customColor);
    return out;
}

// Builds the new photo list in two passes: the first checks every entry and the number of files,
// the second adds uploads, so a bad entry is refused before any photo is added. Entries are
// addresses of current photos or "__new__", which stands for the next file. A current photo that
// the order does not name is missing from the result.
QStringList applyImageOrder(BackendContext &context, const QString &ownerAccountUuid, const QStringList &currentIds,
                            const Json &order, const QList<MultipartPart> &files, QList<PendingPhoto> &held) {
    if (!order.is_array()) throw HttpError{400, QStringLiteral("Field 'image_order' must be a list")};
    // A kept photo is named by its address; the host part may differ from ours
    // ("localhost" against "127.0.0.1"), so the media id in the path decides.
    auto keptId = [&](const QString &address) -> QString {
        const QString prefix = api("/media/");
        const QString path = QUrl(address).path();
        if (!path.startsWith(prefix)) return {};
        const QString id = path.mid(prefix.size());
        // Only ids from the current list count, so the address of a photo outside this identity is
        // reported as unknown.
        return currentIds.contains(id) ? id : QString();
    };
    qsizetype placeholders = 0;
    for (const Json &item : order) {
        if (!item.is_string()) throw HttpError{400, QStringLiteral("Field 'image_order' must hold strings")};
        const QString entry = qstr(item.get<std::string>());
        if (entry == QLatin1String("__new__"))
            ++placeholders;
        else if (keptId(entry).isEmpty())
            throw HttpError{400, QStringLiteral("Unknown photo: ") + entry};
    }
    // Equal counts keep files[next++] in range below. Two placeholders with one file are refused,
    // and so is a file without a placeholder.
    if (placeholders != files.size())
        throw HttpError{
            400,
            QStringLiteral("image_order names %1 new photos but %2 were sent").arg(placeholders).arg(files.size())};
    QStringList result;
    qsizetype next = 0;
    for (const Json &item : order) {
        const QString entry = qstr(item.get<std::string>());
        if (entry != QLatin1String("__new__")) {
            // A kept photo named twice stays at its first place: a, b, a gives a, b.
            if (!result.contains(keptId(entry))) result.append(keptId(entry));
            continue;
        }
        // The result so far is passed along, so the new photo is handled at its placeholder's
        // turn, between the kept ones around it.
        addUploadedPhoto(context, ownerAccountUuid, files[next++].data, result, held);
    }
    return result;
}

// The handlers hold references to the context and the broker, so both must outlive the router's
// use of them.
void registerIdentityApi(Router &router, BackendContext &context, StompBroker &broker) {
    router.add("GET", api("/identity"), [&context](HttpRequest &r) { return getIdentity(context, r); });
    router.add("POST", api("/identity"), [&context](HttpRequest &r) { return createIdentity(context, r); });
    router.add("PUT", api("/identity"), [&context](HttpRequest &r) { return updateIdentity(context, r); });
    router.add("DELETE", api("/identity"),
               [&context, &broker](HttpRequest &r) { return deleteIdentity(context, broker, r); });
}

} // namespace cv::backend
