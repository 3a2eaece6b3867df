// The profile of the real person behind the identities, and the match filters.

#include "core/api.h"

namespace cv::backend {

namespace {

// Compared case-sensitively. "Everyone" switches the gender filter off in roulette matching; the
// other values are compared with a candidate's gender as they stand.
const QStringList kFilterGenders = {QStringLiteral("Everyone"), QStringLiteral("W"), QStringLiteral("M"),
                                    QStringLiteral("D")};
const QStringList kZemis = {QStringLiteral("talk"), QStringLiteral("flirt"), QStringLiteral("gaming")};

// Accepted photos and held ones go out as separate lists, and image_urls keeps the order of
// profileImageIds. An unset age is sent as null, so the key is present either way.
Json renderProfile(const BackendContext &context, const Account &account) {
    Json images = Json::array();
    for (const QString &id : account.profileImageIds)
        images.push_back(str(mediaUrl(context, id)));
    return {{"uuid", str(account.uuid)},
            {"name", str(account.profileName)},
            {"age", account.profileAge ? Json(*account.profileAge) : Json(nullptr)},
            {"image_urls", images},
            {"pending_images", renderPendingPhotos(context, account.pendingProfilePhotos)}};
}

// Fills in a default for each key that was never stored, so the client gets all four. Roulette
// matching reads an empty zemi list, "Everyone" and a null distance as no restriction.
Json renderPreferences(const Json &stored) {
    return {{"filter_zemis", stored.value("filter_zemis", Json::array())},
            {"filter_gender", stored.value("filter_gender", Json("Everyone"))},
            {"filter_max_distance", stored.value("filter_max_distance", Json(nullptr))},
            {"filter_show_inactive", stored.value("filter_show_inactive", Json(false))}};
}

HttpResponse getProfile(BackendContext &context, const HttpRequest &request) {
    return HttpResponse::json(200, renderProfile(context, context.requireAccount(request)));
}

// Replaces the profile as a whole: a name or age left out of the body clears the stored one. Both
// are written only after every check has passed, so a rejected request leaves them as they were.
HttpResponse saveProfile(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    const QList<MultipartPart> parts = requireMultipart(request);
    Json body;
    QList<MultipartPart> files;
    // Parts may come in any order. Files keep the order they were sent in, a repeated "profile"
    // part overrides the earlier one, and parts with other names are ignored.
    for (const MultipartPart &part : parts) {
        if (part.name == "profile")
            body = parseJsonObject(part.data);
        else if (part.name == "files")
            files.append(part);
    }
    // The body is still a null Json when no "profile" part came, which this test catches.
    if (!body.is_object()) throw HttpError{400, QStringLiteral("Part 'profile' is required")};
    const QString name = optionalString(body, "name").value_or(QString()).trimmed();
    if (name.size() > 64) throw HttpError{400, QStringLiteral("Name is too long")};
    const auto age = optionalInteger(body, "age");
    // Both ends are allowed: 18 and 120 pass, 17 and 121 do not. Leaving the age out passes too.
    if (age && (*age < 18 || *age > 120)) throw HttpError{400, QStringLiteral("Age must be between 18 and 120")};
    // A copy, so the account's own list changes only at the assignment below, once applyImageOrder
    // has returned.
    QList<PendingPhoto> held = account.pendingProfilePhotos;
    const QStringList images = applyImageOrder(context, account.uuid, account.profileImageIds,
                                               body.value("image_order", Json::array()), files, held);
    account.pendingProfilePhotos = held;
    account.profileName = name;
    account.profileAge = age;
    account.profileImageIds = images;
    context.changed();
    return HttpResponse::json(200, renderProfile(context, account));
}

HttpResponse getPreferences(BackendContext &context, const HttpRequest &request) {
    return HttpResponse::json(200, renderPreferences(context.requireAccount(request).preferences));
}

// Stores a complete set each time: {"filter_gender": "W"} alone also resets the zemis to an empty
// list, the distance to null and filter_show_inactive to false.
HttpResponse savePreferences(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    const Json body = parseJsonObject(request.body);
    Json zemis = body.value("filter_zemis", Json::array());
    // value() falls back to its default only for a missing key; an explicit null comes through and
    // is taken as an empty list here.
    if (zemis.is_null()) zemis = Json::array();
    if (!zemis.is_array()) throw HttpError{400, QStringLiteral("filter_zemis must be a list")};
    // The type is tested first, because get<std::string>() throws on a Json that is not a string.
    for (const Json &zemi : zemis)
        if (!zemi.is_string() || !kZemis.contains(qstr(zemi.get<std::string>())))
            throw HttpError{400, QStringLiteral("filter_zemis holds an unknown zemi")};
    const QString gender = optionalString(body, "filter_gender").value_or(QStringLiteral("Everyone"));
    if (!kFilterGenders.contains(gender)) throw HttpError{400, QStringLiteral("Unknown filter_gender")};
    const auto distance = optionalInteger(body, "filter_max_distance");
    // Zero is refused as well; a client that wants no limit leaves the distance out.
    if (distance && *distance <= 0) throw HttpError{400, QStringLiteral("filter_max_distance must be positive")};
    const bool showInactive = optionalBool(body, "filter_show_inactive").value_or(false);
    account.preferences = {{"filter_zemis", zemis},
                           {"filter_gender", str(gender)},
                           {"filter_max_distance", distance ? Json(*distance) : Json(nullptr)},
                           {"filter_show_inactive", showInactive}};
    context.changed();
    return HttpResponse::json(200, renderPreferences(account.preferences));
}

} // namespace

void registerProfileApi(Router &router, BackendContext &context) {
    router.add("GET", api("/profile"), [&context](HttpRequest &r) { return getProfile(context, r); });
    router.add("PUT", api("/profile"), [&context](HttpRequest &r) { return saveProfile(context, r); });
    router.add("GET", api("/preferences"), [&context](HttpRequest &r) { return getPreferences(context, r); });
    router.add("PUT", api("/preferences"), [&context](HttpRequest &r) { return savePreferences(context, r); });
}

} // namespace cv::backend
