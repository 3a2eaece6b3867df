// Linked devices, blocked identities, reports and account deletion.

#include "core/api.h"
#include "core/stomp_broker.h"

namespace cv::backend {

namespace {

const QStringList kReportReasons = {QStringLiteral("HARASSMENT"), QStringLiteral("SEXUAL_CONTENT"),
                                    QStringLiteral("CSAM"),       QStringLiteral("HATE_SPEECH"),
                                    QStringLiteral("SPAM"),       QStringLiteral("SCAM"),
                                    QStringLiteral("OTHER")};

// A field the device never sent becomes JSON null, so the listed devices all have the same set of
// fields.
Json metadataValue(const Device &device, const char *key) {
    auto it = device.metadata.find(key);
    return it == device.metadata.end() ? Json(nullptr) : *it;
}

HttpResponse listDevices(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    const QString current = QString::fromUtf8(request.header("x-device-id")).trimmed();
    // These are pointers into the state's own records, so no device may be added or removed until
    // the reply is built. requireAccount, which may create a record for the calling device, has
    // therefore already run.
    QList<const Device *> devices;
    for (const Device &device : context.state.devices)
        if (device.accountUuid == account.uuid) devices.append(&device);
    // The reply follows the sequence numbers rather than the container's own order.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const Device *a, const Device *b) { return a->sequence < b->sequence; });
    Json out = Json::array();
    for (const Device *device : devices) {
        // "first_linked_at" is null while keyRegisteredMs is 0, and "is_current" marks the device
        // whose id equals the x-device-id header of this request.
        out.push_back({{"device_id", str(device->deviceId)},
                       {"platform", metadataValue(*device, "platform")},
                       {"device_model", metadataValue(*device, "device_model")},
                       {"device_manufacturer", nullptr},
                       {"os_name", metadataValue(*device, "os_name")},
                       {"os_version", metadataValue(*device, "os_version")},
                       {"app_version", metadataValue(*device, "app_version")},
                       {"created_at", isoUtc(device->createdMs)},
                       {"first_linked_at", device->keyRegisteredMs ? Json(isoUtc(device->keyRegisteredMs)) : Json()},
                       {"last_seen", isoUtc(device->lastSeenMs)},
                       {"is_current", device->deviceId == current}});
    }
    return HttpResponse::json(200, out);
}

// A revoked device is signed out: its sign-ins end (its tokens get 401 that a
// refresh cannot cure), its live sessions close and its keys go with its
// record, so it reads no new message.
HttpResponse revokeDevice(BackendContext &context, StompBroker &broker, const HttpRequest &request) {
    // The device's own id may name a record that this request just created;
    // revoking it is still what the caller wants.
    Account &account = context.requireAccount(request);
    const QString uuid = account.uuid, deviceId = request.param(0);
    // The key joins the caller's account uuid with the device id, so the id of somebody else's
    // device ends in 404 and leaves that record alone.
    if (!context.state.devices.remove(BackendState::deviceKey(uuid, deviceId)))
        return HttpResponse::error(404, QStringLiteral("No such device"));
    // Sign-ins end before the live sessions are closed: a client that reconnects the moment its
    // connection drops then has no sign-in left to use.
    context.state.endDeviceSessions(uuid, deviceId);
    context.changed();
    broker.endSessions(uuid, deviceId, QStringLiteral("Device revoked"));
    return HttpResponse::noContent();
}

HttpResponse deleteAccount(BackendContext &context, StompBroker &broker, const HttpRequest &request) {
    // The uuid is copied instead of keeping a reference to the account, because the account is
    // gone after deleteAccount while the broker call at the end still needs its uuid.
    const QString uuid = context.requireAccount(request).uuid;
    // The ended matches come back as records of their own, since they can no longer be looked up
    // in the state when both sides are told. The announcements go out before the account's live
    // sessions are ended.
    const QList<MatchRecord> ended = context.state.deleteAccount(uuid);
    context.changed();
    for (const MatchRecord &match : ended)
        announceUnmatch(broker, match);
    broker.endSessions(uuid, {}, QStringLiteral("Account deleted"));
    return HttpResponse::noContent();
}

// The path parameter is an identity id, not an account uuid, and the block is stored on the
// caller's account. Blocking the same identity twice succeeds both times.
HttpResponse block(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    const IdentityRecord *target = context.state.identity(request.param(0));
    if (!target) return HttpResponse::error(404, QStringLiteral("Unknown identity"));
    // Accounts are compared here, not identities, so the check holds for whichever identity id
    // leads back to the caller.
    if (target->accountUuid == account.uuid)
        return HttpResponse::error(400, QStringLiteral("You cannot block yourself"));
    // The list must hold an id at most once: unblock removes a single occurrence, and a duplicate
    // would keep the block alive.
    if (!account.blockedIdentityIds.contains(target->id)) account.blockedIdentityIds.append(target->id);
    context.changed();
    return HttpResponse::noContent();
}

// The id is looked up only in the caller's own list, so an identity that no longer exists can
// still be taken off it. Unlike a second block, a second unblock fails, with 404.
HttpResponse unblock(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    if (!account.blockedIdentityIds.removeOne(request.param(0)))
        return HttpResponse::error(404, QStringLiteral("This identity is not blocked"));
    context.changed();
    return HttpResponse::noContent();
}

HttpResponse blockedList(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    Json out = Json::array();
    for (const QString &id : account.blockedIdentityIds) {
        const IdentityRecord *identity = context.state.identity(id);
        if (!identity) continue; // gone since; nothing left to show or unblock
        Json images = Json::array();
        // The inner id is the media id of a photo and hides the identity id of the outer loop.
        for (const QString &id : identity->imageIds)
            images.push_back(str(mediaUrl(context, id)));
        out.push_back({{"identity_uuid", str(identity->id)},
                       {"nickname", str(identity->nickname)},
                       {"gender", str(identity->gender)},
                       {"image_urls", images}});
    }
    return HttpResponse::json(200, out);
}

// The checks run from the body to the state: required fields and reason first, then the reported
// account. Nothing is stored until all of them have passed.
HttpResponse report(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    const Json body = parseJsonObject(request.body);
    const QString reported = requireString(body, "reported_user_uuid");
    const QString reason = requireString(body, "reason");
    if (!kReportReasons.contains(reason)) return HttpResponse::error(400, QStringLiteral("Unknown reason"));
    // The results of these three calls are not used, so the calls matter only for what they
    // reject. The values themselves reach the record through the copy of the body below.
    optionalString(body, "reported_identity_uuid");
    optionalString(body, "comment");
    optionalString(body, "attached_context");
    if (!context.state.account(reported)) return HttpResponse::error(404, QStringLiteral("Unknown user"));
    // The whole body is kept, including fields that are not checked here. The server's own fields
    // are written after the copy, so an "id", "reporter_user_uuid" or "created_at" sent by the
    // client is overwritten.
    Json stored = body;
    const QString id = randomUuid();
    stored["id"] = str(id);
    stored["reporter_user_uuid"] = str(account.uuid);
    stored["created_at"] = isoUtc(context.nowMs());
    context.state.reports.append(stored);
    context.changed();
    return HttpResponse::json(201, {{"id", str(id)}});
}

} // namespace

// The handlers hold the context and the broker by reference, so both must outlive the router.
void registerAccountApi(Router &router, BackendContext &context, StompBroker &broker) {
    router.add("GET", api("/devices"), [&context](HttpRequest &r) { return listDevices(context, r); });
    router.add("DELETE", api("/devices/{}"),
               [&context, &broker](HttpRequest &r) { return revokeDevice(context, broker, r); });
    router.add("GET", api("/users/blocked"), [&context](HttpRequest &r) { return blockedList(context, r); });
    router.add("DELETE", api("/users/me"),
               [&context, &broker](HttpRequest &r) { return deleteAccount(context, broker, r); });
    router.add("POST", api("/users/{}/block"), [&context](HttpRequest &r) { return block(context, r); });
    router.add("DELETE", api("/users/{}/block"), [&context](HttpRequest &r) { return unblock(context, r); });
    router.add("POST", api("/reports"), [&context](HttpRequest &r) { return report(context, r); });
}

} // namespace cv::backend
