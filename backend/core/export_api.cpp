// The personal-data export: everything the server keeps about the signed-in
// account in one JSON document. Message contents are not part of it: the
// server holds them only encrypted; the client adds what it can read.

#include "core/api.h"

namespace cv::backend {

namespace {

// A stored 0 means that no time was recorded, so it becomes JSON null instead of a date in 1970.
Json nullableTime(qint64 ms) { return ms ? Json(isoUtc(ms)) : Json(nullptr); }

// The URLs keep the order of the ids, and an empty list gives [] and not null.
Json imageUrls(const BackendContext &context, const QStringList &mediaIds) {
    Json urls = Json::array();
    for (const QString &id : mediaIds)
        urls.push_back(str(mediaUrl(context, id)));
    return urls;
}

Json renderAccount(const Account &account) {
    // Each inner pair starts with a string, which is what makes the JSON library build an object
    // here and not an array of arrays.
    return {{"uuid", str(account.uuid)}, {"email", str(account.email)}, {"created_at", isoUtc(account.createdMs)}};
}

// Every key is present even when there is nothing to tell: an empty name and an unset age become
// null, and updated_at is null in each export. The age is tested for presence before it is
// dereferenced.
Json renderProfile(const BackendContext &context, const Account &account) {
    return {{"name", account.profileName.isEmpty() ? Json(nullptr) : Json(str(account.profileName))},
            {"age", account.profileAge ? Json(*account.profileAge) : Json(nullptr)},
            {"created_at", isoUtc(account.createdMs)},
            {"updated_at", nullptr},
            {"image_urls", imageUrls(context, account.profileImageIds)}};
}

// Takes a pointer because an account may have no identity; the whole section is then null. The
// early return must stay ahead of the dereferences below.
Json renderOwnIdentity(const BackendContext &context, const IdentityRecord *identity) {
    if (!identity) return nullptr;
    Json zemis = Json::array();
    for (const QString &zemi : identity->zemis)
        zemis.push_back(str(zemi));
    return {{"uuid", str(identity->id)},
            {"nickname", str(identity->nickname)},
            {"gender", str(identity->gender)},
            {"age", identity->age ? Json(*identity->age) : Json(nullptr)},
            {"duration", str(identity->duration)},
            {"created_at", nullableTime(identity->createdMs)},
            {"expires_at", identity->expiresAtMs ? Json(isoUtc(*identity->expiresAtMs)) : Json(nullptr)},
            {"zemis", zemis},
            {"image_urls", imageUrls(context, identity->imageIds)}};
}

Json renderPreferences(const Account &account) {
    // value() throws on anything but an object, so preferences of another type are read as an
    // empty object. The conditional yields a temporary, and binding it to a const reference keeps
    // it alive until the function returns.
    const Json &stored = account.preferences.is_object() ? account.preferences : Json::object();
    // The defaults stand in for missing keys only; a key stored as null is exported as null.
    return {{"filter_gender", stored.value("filter_gender", Json("Everyone"))},
            {"filter_max_distance", stored.value("filter_max_distance", Json(nullptr))},
            {"filter_show_inactive", stored.value("filter_show_inactive", Json(false))},
            {"filter_zemis", stored.value("filter_zemis", Json::array())}};
}

Json renderMatches(BackendContext &context, const Account &account) {
    BackendState &state = context.state;
    Json out = Json::array();
    // A match stores its two sides as first and second, and the account can be on either. If it is
    // second, the partner's uuid and identity come from the first fields, and the other way round.
    for (const MatchRecord &match : state.matches) {
        const bool first = match.firstAccountUuid == account.uuid;
        if (!first && match.secondAccountUuid != account.uuid) continue;
        const QString partner = first ? match.secondAccountUuid : match.firstAccountUuid;
        // The lookup can give nullptr. The match is still listed then, with a null nickname and
        // image.
        const IdentityRecord *identity = state.identity(first ? match.secondIdentityId : match.firstIdentityId);
        // A pair without messages gives an empty list here. Only the time of the last element is
        // exported, so the list has to be in time order for last_message_at to be right.
        const QList<MessageRecord> messages =
            state.safespaceMessages.value(BackendState::pairKey(account.uuid, partner));
        out.push_back({{"partner_uuid", str(partner)},
                       {"partner_nickname", identity ? Json(str(identity->nickname)) : Json(nullptr)},
                       {"partner_image_url", identity && !identity->imageIds.isEmpty()
                                                 ? Json(str(mediaUrl(context, identity->imageIds.first())))
                                                 : Json(nullptr)},
                       {"matched_at", isoUtc(match.matchedAtMs)},
                       {"last_message_at", messages.isEmpty() ? Json(nullptr) : Json(isoUtc(messages.last().atMs))}});
    }
    return out;
}

// Likes of the account's identities; "active" while both identities still exist.
Json renderLikes(BackendState &state, const Account &account, bool sent) {
    // The flag picks which end of a like is the account's own: the sender for likes_sent, the
    // receiver for likes_received. The other end becomes the counterpart.
    Json out = Json::array();
    for (const LikeRecord &like : state.likes) {
        // Likes name identities, not accounts, so ownership is found through the identity record.
        // If the own identity no longer exists, the like can't be tied to the account and is left
        // out.
        const IdentityRecord *own = state.identity(sent ? like.fromIdentityId : like.toIdentityId);
        if (!own || own->accountUuid != account.uuid) continue;
        const QString counterpart = sent ? like.toIdentityId : like.fromIdentityId;
        // The own identity is known to exist at this point, so "active" needs to look up the
        // counterpart only.
        out.push_back({{"counterpart_identity_uuid", str(counterpart)},
                       {"timestamp", isoUtc(like.atMs)},
                       {"viewed", like.viewed},
                       {"active", state.identity(counterpart) != nullptr}});
    }
    return out;
}

Json renderBlocked(const BackendState &state, const Account &account) {
    Json out = Json::array();
    for (const QString &blocked : account.blockedIdentityIds) {
        // The scan doesn't stop at the first hit: with several reports by this account against the
        // same identity, the last one in the list supplies the reason.
        Json reason = nullptr;
        for (const Json &report : state.reports)
            if (report.value("reporter_user_uuid", "") == str(account.uuid) &&
                report.value("reported_identity_uuid", Json(nullptr)) == Json(str(blocked)))
                reason = report.value("reason", Json(nullptr));
        out.push_back({{"blocked_uuid", str(blocked)},
                       {"reported", !reason.is_null()},
                       {"report_reason", reason},
                       {"created_at", nullptr}});
    }
    return out;
}

Json renderDevices(const BackendState &state, const Account &account) {
    // Holds pointers into state.devices to sort without copying the records; they are valid only
    // while that container is left unchanged.
    QList<const Device *> devices;
    for (const Device &device : state.devices)
        if (device.accountUuid == account.uuid) devices.append(&device);
    // Orders by sequence, and devices with equal numbers keep the order in which the container
    // gave them.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const Device *a, const Device *b) { return a->sequence < b->sequence; });
    Json out = Json::array();
    for (const Device *device : devices) {
        // Metadata the device never supplied comes out as null, so each entry has the same keys.
        auto meta = [device](const char *key) { return device->metadata.value(key, Json(nullptr)); };
        out.push_back({{"device_id", str(device->deviceId)},
                       {"platform", meta("platform")},
                       {"device_manufacturer", meta("device_manufacturer")},
                       {"device_model", meta("device_model")},
                       {"os_name", meta("os_name")},
                       {"os_version", meta("os_version")},
                       {"app_version", meta("app_version")},
                       {"first_linked_at", nullableTime(device->keyRegisteredMs)}});
    }
    return out;
}

// The account is taken from the request before anything is rendered, and each section is built
// from that one record or filtered by its uuid. A new section has to filter shared lists such as
// matches or devices in the same way.
HttpResponse exportDocument(BackendContext &context, const HttpRequest &request) {
    const Account &account = context.requireAccount(request);
    BackendState &state = context.state;
    const Json document = {{"note", "Messages are end-to-end encrypted; the server cannot read them and exports none."},
                           {"exported_at", isoUtc(context.nowMs())},
                           {"account", renderAccount(account)},
                           {"profile", renderProfile(context, account)},
                           {"identity", renderOwnIdentity(context, state.identityOfAccount(account.uuid))},
                           {"preferences", renderPreferences(account)},
                           {"matches", renderMatches(context, account)},
                           {"likes_sent", renderLikes(state, account, true)},
                           {"likes_received", renderLikes(state, account, false)},
                           {"blocked_users", renderBlocked(state, account)},
                           {"devices", renderDevices(state, account)},
                           // Desktop clients register no push tokens.
                           {"push_tokens", Json::array()}};
    return HttpResponse::json(200, document);
}

} // namespace

void registerExportApi(Router &router, BackendContext &context) {
    // The handler keeps a reference to the context, which must therefore outlive the router.
    router.add("GET", api("/users/me/export"), [&context](HttpRequest &r) { return exportDocument(context, r); });
}

} // namespace cv::backend
