/*
 * Holds the lookups, the cascading deletes and the JSON form of the backend's in-memory data. The
 * lookups hand out pointers into the stored containers, or null, so a caller edits the record in
 * place and must not keep the pointer past its removal. Records refer to one another by id, so
 * deleteAccount builds on deleteIdentity, which builds on deleteMatch, to take dependents along.
 * toJson flattens the containers into plain JSON, and fromJson rebuilds them, treating absent
 * lists as empty.
 */
#include "core/backend_state.h"

#include <QDateTime>

namespace cv::backend {

Account *BackendState::account(const QString &uuid) {
    auto it = accounts.find(uuid);
    return it == accounts.end() ? nullptr : &it.value();
}

// Identities are keyed by their own id, so this scans them and stops at the first one of the
// account. Null means there is none, which requireIdentity turns into a 404.
IdentityRecord *BackendState::identityOfAccount(const QString &accountUuid) {
    for (auto &identity : identities)
        if (identity.accountUuid == accountUuid) return &identity;
    return nullptr;
}

IdentityRecord *BackendState::identity(const QString &id) {
    auto it = identities.find(id);
    return it == identities.end() ? nullptr : &it.value();
}

Device *BackendState::device(const QString &accountUuid, const QString &deviceId) {
    auto it = devices.find(deviceKey(accountUuid, deviceId));
    return it == devices.end() ? nullptr : &it.value();
}

// Puts the smaller id first, so the argument order does not matter: (b7, a3) and (a3, b7) both
// give a3|b7. Conversations use it with identity ids, matches with account uuids. Ids must not
// contain the bar, because deleteAccount splits keys on it.
QString BackendState::pairKey(const QString &a, const QString &b) { return a < b ? a + u'|' + b : b + u'|' + a; }

Conversation *BackendState::conversation(const QString &a, const QString &b) {
    auto it = conversations.find(pairKey(a, b));
    return it == conversations.end() ? nullptr : &it.value();
}

MatchRecord *BackendState::match(const QString &accountA, const QString &accountB) {
    auto it = matches.find(pairKey(accountA, accountB));
    return it == matches.end() ? nullptr : &it.value();
}

// Ends one match with what hangs on it: the likes between its two identities and the pair's
// safespace messages. The key is a pairKey of account uuids. A key with no match returns early and
// leaves likes and messages alone, so repeated calls for the same match do no harm, and
// deleteAccount relies on that.
void BackendState::deleteMatch(const QString &key) {
    const auto it = matches.constFind(key);
    if (it == matches.cend()) return;
    const QString first = it->firstIdentityId, second = it->secondIdentityId;
    // Likes name identities, not accounts, so the ids come from the match record, and both
    // directions go: with identities i1 and i2, i1 to i2 and i2 to i1 are removed, while i1 to i3
    // stays.
    likes.removeIf([&](const LikeRecord &like) {
        return (like.fromIdentityId == first && like.toIdentityId == second) ||
               (like.fromIdentityId == second && like.toIdentityId == first);
    });
    matches.remove(key);
    safespaceMessages.remove(key);
}

// Copies the matches that name the identity before deleting them, and returns the copies so that
// callers such as removeIdentityByModeration can announce them. Matches that name an identity
// already gone are ended all the same.
QList<MatchRecord> BackendState::deleteIdentity(const QString &identityId) {
    QList<MatchRecord> ended;
    for (const MatchRecord &match : std::as_const(matches))
        if (match.firstIdentityId == identityId || match.secondIdentityId == identityId) ended.append(match);
    // A second loop, because deleteMatch removes from matches, which must not change while it is
    // being iterated.
    for (const MatchRecord &match : ended)
        deleteMatch(pairKey(match.firstAccountUuid, match.secondAccountUuid));
    identities.remove(identityId);
    likes.removeIf(
        [&](const LikeRecord &like) { return like.fromIdentityId == identityId || like.toIdentityId == identityId; });
    return ended;
}

// Signs a device out. Session ids are collected first, since refresh tokens name their session but
// not their device. Access tokens already given out stop working too, because authenticate looks
// their session up. An empty deviceId selects the account's sessions not yet bound to a device.
void BackendState::endDeviceSessions(const QString &accountUuid, const QString &deviceId) {
    QSet<QString> ended;
    for (auto it = sessions.cbegin(); it != sessions.cend(); ++it)
        if (it->accountUuid == accountUuid && it->deviceId == deviceId) ended.insert(it.key());
    sessions.removeIf([&](const auto &it) { return ended.contains(it.key()); });
    refreshTokens.removeIf([&](const auto &it) { return ended.contains(it.value().sessionId); });
}

// Removes an account with its identities, matches, devices, sessions, refresh tokens, media,
// safespace messages and archive entry, and returns the ended matches. An unknown uuid changes
// nothing and returns an empty list.
QList<MatchRecord> BackendState::deleteAccount(const QString &uuid) {
    const Account *gone = account(uuid);
    if (!gone) return {};
    // The index entry must go while the record still supplies its key; a leftover one would map
    // the Google id to an account that no longer exists.
    accountByGoogleSub.remove(gone->googleSub);
    QStringList ownIdentities;
    for (const auto &identity : identities)
        if (identity.accountUuid == uuid) ownIdentities.append(identity.id);
    QList<MatchRecord> ended;
    for (const QString &id : ownIdentities)
        ended += deleteIdentity(id);
    // Matches whose identity is already gone still belong to the account.
    for (const MatchRecord &match : std::as_const(matches))
        if (match.firstAccountUuid == uuid || match.secondAccountUuid == uuid) ended.append(match);
    // The list also holds the matches deleteIdentity already removed; for those deleteMatch finds
    // no key and returns. With match A ended through an identity and match B left over, the list
    // is A, B and this loop deletes just B.
    for (const MatchRecord &match : ended)
        deleteMatch(pairKey(match.firstAccountUuid, match.secondAccountUuid));
    devices.removeIf([&](const auto &it) { return it.value().accountUuid == uuid; });
    refreshTokens.removeIf([&](const auto &it) { return it.value().accountUuid == uuid; });
    sessions.removeIf([&](const auto &it) { return it.value().accountUuid == uuid; });
    media.removeIf([&](const auto &it) { return it.value().ownerAccountUuid == uuid; });
    // Splitting compares whole ids, so a uuid that is merely part of another does not match. The
    // pass below also catches messages whose match is already gone, which deleteMatch leaves in
    // place.
    const auto ownsPair = [&](const QString &key) { return key.split(u'|').contains(uuid); };
    safespaceMessages.removeIf([&](const auto &it) { return ownsPair(it.key()); });
    if (archive.is_object()) archive.erase(uuid.toStdString());
    // Last, so that a uuid borrowed from the record stays readable in the steps above.
    accounts.remove(uuid);
    return ended;
}

// ---- persistence ----

namespace {

// JSON strings must be UTF-8 and dump throws on other bytes, so keys and file contents are kept as
// Base64.
std::string b64(const QByteArray &bytes) { return bytes.toBase64().toStdString(); }
QByteArray unb64(const Json &value) {
    return value.is_string() ? QByteArray::fromBase64(QByteArray::fromStdString(value.get<std::string>()))
                             : QByteArray();
}
// The readers here fall back rather than fail: an absent, null or wrongly typed field gives an
// empty string here, 0 in integer and an empty list in unlist.
QString text(const Json &object, const char *key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? qstr(it->get<std::string>()) : QString();
}
// Accepts any JSON number; a fraction is cut off, so 12.9 reads as 12.
qint64 integer(const Json &object, const char *key) {
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<qint64>() : 0;
}
Json list(const QStringList &items) {
    Json out = Json::array();
    for (const QString &item : items)
        out.push_back(str(item));
    return out;
}
QStringList unlist(const Json &object, const char *key) {
    QStringList out;
    auto it = object.find(key);
    if (it != object.end() && it->is_array())
        for (const Json &item : *it)
            if (item.is_string()) out.append(qstr(item.get<std::string>()));
    return out;
}
// Writes null for an unset value, which the type checks in fromJson leave unset again. That keeps
// unset apart from a real zero, such as latitude 0.
template <typename T> Json optional(const std::optional<T> &value) {
    if (!value) return nullptr;
    if constexpr (std::is_same_v<T, QString>)
        return str(*value);
    else
        return *value;
}
Json photosJson(const QList<PendingPhoto> &photos) {
    Json out = Json::array();
    for (const PendingPhoto &photo : photos)
        out.push_back(
            {{"review_id", str(photo.reviewId)}, {"media_id", str(photo.mediaId)}, {"status", str(photo.status)}});
    return out;
}
// The key is fixed because accounts and identities both store their photos under pending_photos; a
// record without it gives an empty list.
QList<PendingPhoto> photosFrom(const Json &object) {
    QList<PendingPhoto> out;
    for (const Json &photo : object.value("pending_photos", Json::array()))
        if (photo.is_object()) out.append({text(photo, "review_id"), text(photo, "media_id"), text(photo, "status")});
    return out;
}
// The hash is the map key and not part of the record, so it travels as an extra field; tokenFrom
// leaves it out and fromJson reads it separately.
Json tokenJson(const QString &hash, const GoogleTokenRecord &token) {
    return {{"hash", str(hash)},
            {"sub", str(token.sub)},
            {"client_id", str(token.clientId)},
            {"scope", str(token.scope)},
            {"expires_ms", token.expiresMs}};
}
// The values are matched to fields by position, so their order must follow the declaration of
// GoogleTokenRecord. The same holds for the braced records in fromJson.
GoogleTokenRecord tokenFrom(const Json &json) {
    return {text(json, "sub"), text(json, "client_id"), text(json, "scope"), integer(json, "expires_ms")};
}

} // namespace

// Builds the value saveState writes. Records become lists of objects, with map keys stored as a
// field or formed again on loading, and accountByGoogleSub is left out because fromJson rebuilds
// it. A new field needs a line here and one in fromJson, under the same name.
Json BackendState::toJson() const {
    Json out = Json::object();
    Json accountList = Json::array();
    for (const Account &a : accounts) {
        accountList.push_back({{"uuid", str(a.uuid)},
                               {"google_sub", str(a.googleSub)},
                               {"email", str(a.email)},
                               {"created_ms", a.createdMs},
                               {"last_seen_ms", a.lastSeenMs},
                               {"banned", a.banned},
                               {"profile_name", str(a.profileName)},
                               {"profile_age", optional(a.profileAge)},
                               {"profile_image_ids", list(a.profileImageIds)},
                               {"preferences", a.preferences},
                               {"blocked_identity_ids", list(a.blockedIdentityIds)},
                               {"pending_photos", photosJson(a.pendingProfilePhotos)}});
    }
    out["accounts"] = accountList;
    Json deviceList = Json::array();
    for (const Device &d : devices) {
        Json prekeys = Json::array();
        for (const auto &key : d.oneTimePreKeys)
            prekeys.push_back({{"id", key.id}, {"public_key", b64(key.publicKey)}});
        deviceList.push_back({{"device_id", str(d.deviceId)},
                              {"account_uuid", str(d.accountUuid)},
                              {"metadata", d.metadata},
                              {"created_ms", d.createdMs},
                              {"last_seen_ms", d.lastSeenMs},
                              {"identity_key", b64(d.identityKey)},
                              {"key_registered_ms", d.keyRegisteredMs},
                              {"signing_key", b64(d.signingKey)},
                              {"signed_prekey", b64(d.signedPreKey)},
                              {"signed_prekey_signature", b64(d.signedPreKeySignature)},
                              {"onetime_prekeys", prekeys}});
    }
    out["devices"] = deviceList;
    Json identityList = Json::array();
    for (const IdentityRecord &i : identities) {
        identityList.push_back({{"id", str(i.id)},
                                {"account_uuid", str(i.accountUuid)},
                                {"nickname", str(i.nickname)},
                                {"gender", str(i.gender)},
                                {"age", optional(i.age)},
                                {"zemis", list(i.zemis)},
                                {"share_location", i.shareLocation},
                                {"ghost_mode", i.ghostMode},
                                {"duration", str(i.duration)},
                                {"image_ids", list(i.imageIds)},
                                {"expires_at_ms", optional(i.expiresAtMs)},
                                {"custom_color", optional(i.customColor)},
                                {"latitude", optional(i.latitude)},
                                {"longitude", optional(i.longitude)},
                                {"created_ms", i.createdMs},
                                {"pending_photos", photosJson(i.pendingPhotos)}});
    }
    out["identities"] = identityList;
    Json refresh = Json::array();
    for (auto it = refreshTokens.begin(); it != refreshTokens.end(); ++it)
        refresh.push_back({{"hash", str(it.key())},
                           {"account_uuid", str(it->accountUuid)},
                           {"expires_ms", it->expiresMs},
                           {"session", str(it->sessionId)}});
    out["refresh_tokens"] = refresh;
    Json sessionList = Json::array();
    for (auto it = sessions.begin(); it != sessions.end(); ++it)
        sessionList.push_back(
            {{"id", str(it.key())}, {"account_uuid", str(it->accountUuid)}, {"device_id", str(it->deviceId)}});
    out["sessions"] = sessionList;
    Json likeList = Json::array();
    for (const LikeRecord &l : likes)
        likeList.push_back(
            {{"from", str(l.fromIdentityId)}, {"to", str(l.toIdentityId)}, {"at_ms", l.atMs}, {"viewed", l.viewed}});
    out["likes"] = likeList;
    Json conversationList = Json::array();
    for (const Conversation &c : conversations) {
        Json messages = Json::array();
        // Just serverForm is written: fromJson takes the id, sender, recipient and time back out
        // of its id, sender_id, recipient_id and timestamp fields, so a stored form must carry
        // them.
        for (const MessageRecord &m : c.messages)
            messages.push_back(m.serverForm);
        conversationList.push_back({{"first", str(c.firstIdentityId)},
                                    {"second", str(c.secondIdentityId)},
                                    {"created_ms", c.createdMs},
                                    {"messages", messages},
                                    {"deleted_by", list(QStringList(c.deletedBy.begin(), c.deletedBy.end()))}});
    }
    out["conversations"] = conversationList;
    Json matchList = Json::array();
    for (const MatchRecord &m : matches)
        matchList.push_back({{"first_account", str(m.firstAccountUuid)},
                             {"second_account", str(m.secondAccountUuid)},
                             {"first_identity", str(m.firstIdentityId)},
                             {"second_identity", str(m.secondIdentityId)},
                             {"matched_at_ms", m.matchedAtMs},
                             {"reveal_seen_by", list(m.revealSeenBy)}});
    out["matches"] = matchList;
    // One flat list holds the messages of all pairs, and the order within a pair is kept. Sender,
    // recipient and time stand beside the form because fromJson reads them from there, unlike with
    // conversations, and takes just the id from the form.
    Json safespaceList = Json::array();
    for (const QList<MessageRecord> &messages : safespaceMessages)
        for (const MessageRecord &m : messages)
            safespaceList.push_back({{"sender", str(m.senderIdentityId)},
                                     {"recipient", str(m.recipientIdentityId)},
                                     {"at_ms", m.atMs},
                                     {"form", m.serverForm}});
    out["safespace_messages"] = safespaceList;
    out["archive"] = archive;
    Json mediaList = Json::array();
    for (auto it = media.begin(); it != media.end(); ++it)
        mediaList.push_back({{"id", str(it.key())},
                             {"owner", str(it->ownerAccountUuid)},
                             {"content_type", it->contentType.toStdString()},
                             {"data", b64(it->data)}});
    out["media"] = mediaList;
    Json reportList = Json::array();
    for (const Json &report : reports)
        reportList.push_back(report);
    out["reports"] = reportList;
    Json files = Json::array();
    // Walks the order list rather than the map, so the files are saved in that order and fromJson
    // can restore it. The two containers must be kept in step: a file whose id is not in
    // driveFileOrder is not saved.
    for (const QString &id : driveFileOrder) {
        const DriveFile &f = driveFiles[id];
        files.push_back({{"id", str(f.id)},
                         {"owner_sub", str(f.ownerSub)},
                         {"name", str(f.name)},
                         {"mime_type", str(f.mimeType)},
                         {"parents", list(f.parents)},
                         {"content", b64(f.content)},
                         {"created_ms", f.createdMs},
                         {"modified_ms", f.modifiedMs}});
    }
    out["drive_files"] = files;
    Json access = Json::array(), refreshGoogle = Json::array(), emails = Json::object();
    for (auto it = googleAccessTokens.begin(); it != googleAccessTokens.end(); ++it)
        access.push_back(tokenJson(it.key(), *it));
    for (auto it = googleRefreshTokens.begin(); it != googleRefreshTokens.end(); ++it)
        refreshGoogle.push_back(tokenJson(it.key(), *it));
    for (auto it = googleEmailBySub.begin(); it != googleEmailBySub.end(); ++it)
        emails[str(it.key())] = str(*it);
    out["google_access_tokens"] = access;
    out["google_refresh_tokens"] = refreshGoogle;
    out["google_emails"] = emails;
    return out;
}

// Builds a fresh state from a parsed file and leaves the swap to the caller. Input that is not an
// object gives a default state. Unknown top-level keys are ignored and absent lists count as
// empty, so a file with fewer lists still loads.
BackendState BackendState::fromJson(const Json &json) {
    BackendState state;
    if (!json.is_object()) return state;
    // The lambda below returns a reference, so its fallback has to be a variable that outlives the
    // loops, not a temporary.
    const Json empty = Json::array();
    auto items = [&](const char *key) -> const Json & {
        auto it = json.find(key);
        return it != json.end() && it->is_array() ? *it : empty;
    };
    for (const Json &a : items("accounts")) {
        // The age cannot go through integer, which would turn an unset one into 0, so it starts as
        // nullopt and is filled in below.
        Account account{text(a, "uuid"),
                        text(a, "google_sub"),
                        text(a, "email"),
                        integer(a, "created_ms"),
                        integer(a, "last_seen_ms"),
                        a.value("banned", false),
                        text(a, "profile_name"),
                        std::nullopt,
                        unlist(a, "profile_image_ids"),
                        a.value("preferences", Json::object()),
                        unlist(a, "blocked_identity_ids"),
                        photosFrom(a)};
        if (a.contains("profile_age") && a["profile_age"].is_number_integer())
            account.profileAge = a["profile_age"].get<qint64>();
        // The index from Google id to account is not in the file and is rebuilt here.
        state.accountByGoogleSub.insert(account.googleSub, account.uuid);
        state.accounts.insert(account.uuid, account);
    }
    for (const Json &d : items("devices")) {
        Device device;
        device.deviceId = text(d, "device_id");
        device.accountUuid = text(d, "account_uuid");
        device.metadata = d.value("metadata", Json::object());
        device.createdMs = integer(d, "created_ms");
        device.sequence = integer(d, "sequence");
        state.deviceSequence = std::max(state.deviceSequence, device.sequence);
        device.lastSeenMs = integer(d, "last_seen_ms");
        device.identityKey = unb64(d.value("identity_key", Json()));
        device.keyRegisteredMs = integer(d, "key_registered_ms");
        device.signingKey = unb64(d.value("signing_key", Json()));
        device.signedPreKey = unb64(d.value("signed_prekey", Json()));
        device.signedPreKeySignature = unb64(d.value("signed_prekey_signature", Json()));
        for (const Json &key : d.value("onetime_prekeys", Json::array()))
            device.oneTimePreKeys.append({integer(key, "id"), unb64(key.value("public_key", Json()))});
        state.devices.insert(deviceKey(device.accountUuid, device.deviceId), device);
    }
    for (const Json &i : items("identities")) {
        IdentityRecord identity;
        identity.id = text(i, "id");
        identity.accountUuid = text(i, "account_uuid");
        identity.nickname = text(i, "nickname");
        identity.gender = text(i, "gender");
        // A missing field reads as null through the default and fails the type check, as does a
        // stored null, so the value stays unset. The same pattern serves the expiry, colour and
        // position below.
        if (i.value("age", Json()).is_number_integer()) identity.age = i["age"].get<qint64>();
        identity.zemis = unlist(i, "zemis");
        identity.shareLocation = i.value("share_location", false);
        identity.ghostMode = i.value("ghost_mode", false);
        identity.duration = text(i, "duration");
        identity.imageIds = unlist(i, "image_ids");
        if (i.value("expires_at_ms", Json()).is_number()) identity.expiresAtMs = i["expires_at_ms"].get<qint64>();
        if (i.value("custom_color", Json()).is_string()) identity.customColor = text(i, "custom_color");
        if (i.value("latitude", Json()).is_number()) identity.latitude = i["latitude"].get<double>();
        if (i.value("longitude", Json()).is_number()) identity.longitude = i["longitude"].get<double>();
        identity.createdMs = integer(i, "created_ms");
        identity.pendingPhotos = photosFrom(i);
        state.identities.insert(identity.id, identity);
    }
    // Read before the refresh tokens, whose loop looks here to see whether their session is known.
    for (const Json &s : items("sessions"))
        state.sessions.insert(text(s, "id"), {text(s, "account_uuid"), text(s, "device_id")});
    for (const Json &r : items("refresh_tokens")) {
        RefreshTokenRecord record{text(r, "account_uuid"), integer(r, "expires_ms"), text(r, "session")};
        // A token of a file from before sign-ins were kept gets one of its own.
        if (!state.sessions.contains(record.sessionId)) {
            // The token's hash serves as the session id, so two such tokens get two sessions. A
            // session that is named but absent from the list is created under its own name. Either
            // way it starts with no device, and authenticate binds it later.
            if (record.sessionId.isEmpty()) record.sessionId = text(r, "hash");
            state.sessions.insert(record.sessionId, {record.accountUuid, QString()});
        }
        state.refreshTokens.insert(text(r, "hash"), record);
    }
    for (const Json &l : items("likes"))
        state.likes.append({text(l, "from"), text(l, "to"), integer(l, "at_ms"), l.value("viewed", false)});
    for (const Json &c : items("conversations")) {
        Conversation conversation;
        conversation.firstIdentityId = text(c, "first");
        conversation.secondIdentityId = text(c, "second");
        conversation.createdMs = integer(c, "created_ms");
        for (const QString &id : unlist(c, "deleted_by"))
            conversation.deletedBy.insert(id);
        for (const Json &m : c.value("messages", Json::array())) {
            MessageRecord message;
            // The form is kept whole, so fields not read here survive the next save.
            message.serverForm = m;
            message.id = text(m, "id");
            message.senderIdentityId = text(m, "sender_id");
            message.recipientIdentityId = text(m, "recipient_id");
            // ISO text becomes epoch milliseconds: 1970-01-01T00:00:01.500Z gives 1500.
            message.atMs = QDateTime::fromString(text(m, "timestamp"), Qt::ISODateWithMs).toMSecsSinceEpoch();
            conversation.messages.append(message);
        }
        state.conversations.insert(pairKey(conversation.firstIdentityId, conversation.secondIdentityId), conversation);
    }
    for (const Json &m : items("matches")) {
        MatchRecord match{text(m, "first_account"),   text(m, "second_account"),   text(m, "first_identity"),
                          text(m, "second_identity"), integer(m, "matched_at_ms"), unlist(m, "reveal_seen_by")};
        state.matches.insert(pairKey(match.firstAccountUuid, match.secondAccountUuid), match);
    }
    for (const Json &m : items("safespace_messages")) {
        MessageRecord message;
        message.serverForm = m.value("form", Json::object());
        message.id = text(message.serverForm, "id");
        message.senderIdentityId = text(m, "sender");
        message.recipientIdentityId = text(m, "recipient");
        message.atMs = integer(m, "at_ms");
        state.safespaceMessages[pairKey(message.senderIdentityId, message.recipientIdentityId)].append(message);
    }
    // Anything but an object is ignored, and the archive keeps its default value.
    if (const auto it = json.find("archive"); it != json.end() && it->is_object()) state.archive = *it;
    for (const Json &m : items("media"))
        state.media.insert(text(m, "id"),
                           {text(m, "owner"), text(m, "content_type").toLatin1(), unb64(m.value("data", Json()))});
    for (const Json &report : items("reports"))
        state.reports.append(report);
    for (const Json &f : items("drive_files")) {
        DriveFile file{text(f, "id"),
                       text(f, "owner_sub"),
                       text(f, "name"),
                       text(f, "mime_type"),
                       unlist(f, "parents"),
                       unb64(f.value("content", Json())),
                       integer(f, "created_ms"),
                       integer(f, "modified_ms")};
        // Appending in file order restores the order toJson wrote.
        state.driveFileOrder.append(file.id);
        state.driveFiles.insert(file.id, file);
    }
    for (const Json &t : items("google_access_tokens"))
        state.googleAccessTokens.insert(text(t, "hash"), tokenFrom(t));
    for (const Json &t : items("google_refresh_tokens"))
        state.googleRefreshTokens.insert(text(t, "hash"), tokenFrom(t));
    // The items lambda accepts arrays only, so this object has its own check; entries whose value
    // is not a string are skipped.
    if (json.contains("google_emails") && json["google_emails"].is_object())
        for (auto it = json["google_emails"].begin(); it != json["google_emails"].end(); ++it)
            if (it->is_string()) state.googleEmailBySub.insert(qstr(it.key()), qstr(it->get<std::string>()));
    return state;
}

} // namespace cv::backend
