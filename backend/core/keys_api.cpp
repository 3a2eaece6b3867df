// Public keys of each device of an account: identity key registration, the
// signed prekey, the stock of one-time prekeys, device lists and prekey
// bundles. A bundle hands out each one-time prekey once.

#include "core/api.h"

namespace cv::backend {

namespace {

// Decodes one base64 member and insists on its exact length, so callers can store the result
// without checking again. Text that is not base64 and a key of the wrong size get the same 400. It
// throws instead of returning, which means callers must call it before they change any state.
QByteArray requireKey(const Json &body, const char *key, int length) {
    const QString text = requireString(body, key);
    auto bytes = base64Decode(text);
    if (!bytes || bytes->size() != length)
        throw HttpError{400,
                        QStringLiteral("Field '%1' must be base64 of %2 bytes").arg(QLatin1String(key)).arg(length)};
    return *bytes;
}

// Depends on requireAccount() having run for the same request, since that call creates the device
// record. A missing record is therefore a server error, not a client mistake. The returned
// reference points into the backend state.
Device &callerDevice(BackendContext &context, const HttpRequest &request, const Account &account) {
    const QString deviceId = context.requireDeviceId(request);
    Device *device = context.state.device(account.uuid, deviceId);
    if (!device) throw HttpError{500, QStringLiteral("Device record missing")}; // requireAccount creates it
    return *device;
}

HttpResponse registerKey(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    Device &device = callerDevice(context, request, account);
    const Json body = parseJsonObject(request.body);
    // Parsed before the device is touched, so a bad key leaves the old registration and its
    // prekeys as they were.
    const QByteArray identityKey = requireKey(body, "public_key", 32);
    // Built from nothing on each call and stored whole: a member left out of this request
    // disappears from the device even if an earlier registration had it.
    Json metadata = Json::object();
    for (const char *key : {"platform", "device_model", "os_name", "os_version", "app_version"})
        if (auto value = optionalString(body, key)) metadata[key] = str(*value);
    // A first registration and a repeat of the same key both skip this block, so prekeys uploaded
    // earlier survive an app that simply registers again at each start.
    if (!device.identityKey.isEmpty() && device.identityKey != identityKey) {
        // New identity key: prekeys made for the old one can no longer be answered.
        device.signingKey.clear();
        device.signedPreKey.clear();
        device.signedPreKeySignature.clear();
        device.oneTimePreKeys.clear();
    }
    device.identityKey = identityKey;
    device.metadata = metadata;
    // Zero means never registered. The first time is kept through later key changes, so a device
    // holds its place in the order deviceList() returns.
    if (!device.keyRegisteredMs) device.keyRegisteredMs = context.nowMs();
    context.changed();
    return HttpResponse::noContent();
}

// Unlike the other device routes this one reads the header itself, so once the account is
// accepted, a blank device id is answered with nulls. A known device without an identity key gets
// its id back and a null public_key.
HttpResponse ownKeys(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    const QString deviceId = QString::fromUtf8(request.header("x-device-id")).trimmed();
    const Device *device = deviceId.isEmpty() ? nullptr : context.state.device(account.uuid, deviceId);
    const bool registered = device && !device->identityKey.isEmpty();
    return HttpResponse::json(
        200, {{"user_uuid", str(account.uuid)},
              {"device_id", deviceId.isEmpty() ? Json(nullptr) : Json(str(deviceId))},
              {"public_key", registered ? Json(device->identityKey.toBase64().toStdString()) : Json(nullptr)}});
}

HttpResponse signedPreKey(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    Device &device = callerDevice(context, request, account);
    const Json body = parseJsonObject(request.body);
    const QByteArray signingKey = requireKey(body, "signing_public_key", 32);
    const QByteArray preKey = requireKey(body, "signed_prekey_public", 32);
    const QByteArray signature = requireKey(body, "signed_prekey_signature", 64);
    // The signature covers the raw 32 bytes of the prekey, not their base64 text, and is checked
    // with the signing key of the same request.
    if (!verifyEd25519(signingKey, preKey, signature))
        return HttpResponse::error(400, QStringLiteral("Signed prekey signature does not verify"));
    // The three values are replaced together, as registerKey() clears them together. That is why
    // bundle() can test signedPreKey alone and still rely on the other two.
    device.signingKey = signingKey;
    device.signedPreKey = preKey;
    device.signedPreKeySignature = signature;
    context.changed();
    return HttpResponse::noContent();
}

HttpResponse preKeyCount(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    const Device &device = callerDevice(context, request, account);
    return HttpResponse::json(200, {{"count", device.oneTimePreKeys.size()}});
}

HttpResponse uploadPreKeys(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    Device &device = callerDevice(context, request, account);
    const Json body = parseJsonObject(request.body);
    auto list = body.find("prekeys");
    if (list == body.end() || !list->is_array())
        return HttpResponse::error(400, QStringLiteral("prekeys must be a list"));
    // Every item is checked into this list first. One bad entry, whether it returns or throws,
    // then leaves the stored stock unchanged.
    QList<OneTimePreKey> received;
    for (const Json &item : *list) {
        if (!item.is_object()) return HttpResponse::error(400, QStringLiteral("Each prekey must be an object"));
        const auto id = optionalInteger(item, "id");
        if (!id || *id < 0) return HttpResponse::error(400, QStringLiteral("Each prekey needs a non-negative id"));
        received.append({*id, requireKey(item, "public_key", 32)});
    }
    for (const OneTimePreKey &key : received) {
        // An id is unique within a device, and a repeated one replaces the old key and moves to
        // the end. A stock of ids 1, 2 that receives 2, 3 becomes 1, new 2, 3. Of two equal ids in
        // one upload the later wins.
        device.oneTimePreKeys.removeIf([&](const OneTimePreKey &old) { return old.id == key.id; });
        device.oneTimePreKeys.append(key);
    }
    context.changed();
    return HttpResponse::noContent();
}

HttpResponse deviceList(BackendContext &context, const HttpRequest &request) {
    context.requireAccount(request);
    const QString uuid = request.param(0);
    if (!context.state.account(uuid)) return HttpResponse::error(404, QStringLiteral("Unknown user"));
    QList<const Device *> devices;
    for (const Device &device : context.state.devices)
        if (device.accountUuid == uuid && !device.identityKey.isEmpty()) devices.append(&device);
    // Oldest registration first, with the sequence deciding equal times: (100, 2), (100, 1), (50,
    // 9) come out as (50, 9), (100, 1), (100, 2).
    std::stable_sort(devices.begin(), devices.end(), [](const Device *a, const Device *b) {
        return std::pair(a->keyRegisteredMs, a->sequence) < std::pair(b->keyRegisteredMs, b->sequence);
    });
    Json out = Json::array();
    for (const Device *device : devices)
        out.push_back(str(device->deviceId));
    return HttpResponse::json(200, out);
}

HttpResponse bundle(BackendContext &context, const HttpRequest &request) {
    context.requireAccount(request);
    Device *device = context.state.device(request.param(0), request.param(1));
    if (!device || device->identityKey.isEmpty() || device->signedPreKey.isEmpty())
        return HttpResponse::error(404, QStringLiteral("No keys for this device"));
    Json out = {{"identity_key", device->identityKey.toBase64().toStdString()},
                {"signing_public_key", device->signingKey.toBase64().toStdString()},
                {"signed_prekey_public", device->signedPreKey.toBase64().toStdString()},
                {"signed_prekey_signature", device->signedPreKeySignature.toBase64().toStdString()},
                {"onetime_prekey", nullptr},
                {"onetime_prekey_id", nullptr}};
    // The oldest key is taken out of the stock before it is answered, so this GET changes state
    // and a repeated request uses up another key. With a stock of 3, the fourth bundle still
    // succeeds but carries null for the key and its id.
    if (!device->oneTimePreKeys.isEmpty()) {
        const OneTimePreKey key = device->oneTimePreKeys.takeFirst();
        out["onetime_prekey"] = key.publicKey.toBase64().toStdString();
        out["onetime_prekey_id"] = key.id;
        context.changed();
    }
    return HttpResponse::json(200, out);
}

} // namespace

// The handlers keep a reference to the context, so it must outlive the router. Each {} in a path
// is read by position: param(0) is the account and param(1) the device.
void registerKeysApi(Router &router, BackendContext &context) {
    router.add("PUT", api("/keys"), [&context](HttpRequest &r) { return registerKey(context, r); });
    router.add("GET", api("/keys"), [&context](HttpRequest &r) { return ownKeys(context, r); });
    router.add("PUT", api("/keys/signed-prekey"), [&context](HttpRequest &r) { return signedPreKey(context, r); });
    router.add("GET", api("/keys/prekeys/count"), [&context](HttpRequest &r) { return preKeyCount(context, r); });
    router.add("POST", api("/keys/prekeys"), [&context](HttpRequest &r) { return uploadPreKeys(context, r); });
    router.add("GET", api("/keys/{}/devices"), [&context](HttpRequest &r) { return deviceList(context, r); });
    router.add("GET", api("/keys/{}/{}/prekey-bundle"), [&context](HttpRequest &r) { return bundle(context, r); });
}

} // namespace cv::backend
