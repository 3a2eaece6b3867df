#pragma once
// Everything the stand-in backend remembers, in memory. Handlers of each area
// read and change their own part; the whole can be saved to and loaded from
// one JSON file. Secrets are never kept in the clear: refresh tokens and
// cloud-drive tokens are stored as their SHA-256.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/http_message.h"

namespace cv::backend {

// A photo held back for review: it shows in "pending_images" until moderation
// approves it (it joins the photos) or rejects it; its owner may withdraw it.
struct PendingPhoto {
    QString reviewId;
    QString mediaId;
    QString status; // "PENDING_DETECTION" or "REJECTED"
};

struct Account {
    QString uuid;
    QString googleSub;
    QString email;
    qint64 createdMs = 0;
    qint64 lastSeenMs = 0; // last authenticated request; presence until the live connection exists
    bool banned = false;
    // The real person behind the identities.
    QString profileName;
    std::optional<qint64> profileAge;
    QStringList profileImageIds;
    // Match filters, exactly as the client wrote them.
    Json preferences;
    QStringList blockedIdentityIds; // in blocking order
    QList<PendingPhoto> pendingProfilePhotos;
};

struct OneTimePreKey {
    qint64 id = 0;
    QByteArray publicKey;
};

struct Device {
    QString deviceId;
    QString accountUuid;
    Json metadata = Json::object(); // platform, device_model, os_name, os_version, app_version
    qint64 createdMs = 0;
    qint64 sequence = 0; // creation order, for stable lists
    qint64 lastSeenMs = 0;
    QByteArray identityKey; // X25519 public key; empty until registered
    qint64 keyRegisteredMs = 0;
    QByteArray signingKey; // Ed25519 public key
    QByteArray signedPreKey;
    QByteArray signedPreKeySignature;
    QList<OneTimePreKey> oneTimePreKeys; // in upload order; each handed out once
};

struct IdentityRecord {
    QString id;
    QString accountUuid;
    QString nickname;
    QString gender;
    std::optional<qint64> age;
    QStringList zemis;
    bool shareLocation = false;
    bool ghostMode = false;
    QString duration;
    QStringList imageIds;
    std::optional<qint64> expiresAtMs;
    std::optional<QString> customColor;
    std::optional<double> latitude;
    std::optional<double> longitude;
    qint64 createdMs = 0;
    QList<PendingPhoto> pendingPhotos;
};

struct RefreshTokenRecord {
    QString accountUuid;
    qint64 expiresMs = 0;
    QString sessionId; // the sign-in it renews
};

// One sign-in: its access and refresh tokens live as long as it does. It is
// bound to the device that first uses it, so revoking that device ends it.
struct SessionRecord {
    QString accountUuid;
    QString deviceId; // empty until a request names its device
};

struct LikeRecord {
    QString fromIdentityId;
    QString toIdentityId;
    qint64 atMs = 0;
    bool viewed = false;
};

// One message as the server keeps it: the server form that history pages
// deliver (per-device envelopes, never a plaintext).
struct MessageRecord {
    Json serverForm;
    QString id;
    QString senderIdentityId;
    QString recipientIdentityId;
    qint64 atMs = 0;
};

// A roulette pairing and the conversation that may follow it.
struct Conversation {
    QString firstIdentityId; // the two ids in sorted order
    QString secondIdentityId;
    qint64 createdMs = 0;
    QList<MessageRecord> messages; // oldest first
    QSet<QString> deletedBy;       // identity ids that removed it from their list
};

// Two accounts whose identities liked each other: their Safespace.
struct MatchRecord {
    QString firstAccountUuid; // the two uuids in sorted order
    QString secondAccountUuid;
    QString firstIdentityId; // the identities they matched under, in the same order
    QString secondIdentityId;
    qint64 matchedAtMs = 0;
    QStringList revealSeenBy; // account uuids that have seen the reveal
};

struct MediaBlob {
    QString ownerAccountUuid;
    QByteArray contentType;
    QByteArray data;
};

struct DriveFile {
    QString id;
    QString ownerSub; // Google account
    QString name;
    QString mimeType;
    QStringList parents;
    QByteArray content;
    qint64 createdMs = 0;
    qint64 modifiedMs = 0;
};

struct GoogleTokenRecord {
    QString sub;
    QString clientId;
    QString scope;
    qint64 expiresMs = 0; // 0: does not expire (refresh tokens)
};

struct BackendState {
    QMap<QString, Account> accounts;            // by uuid
    QHash<QString, QString> accountByGoogleSub; // Google sub -> account uuid
    // One installation (device id) may hold several accounts, each with its
    // own keys: devices are kept per account.
    QMap<QString, Device> devices; // by deviceKey(account uuid, device id)
    qint64 deviceSequence = 0;
    QMap<QString, IdentityRecord> identities;         // by identity id
    QHash<QString, RefreshTokenRecord> refreshTokens; // by SHA-256 hex of the token
    QHash<QString, SessionRecord> sessions;           // by session id
    QList<LikeRecord> likes;
    QMap<QString, Conversation> conversations; // by pair key
    QMap<QString, MatchRecord> matches;        // by pairKey of the account uuids
    // Safespace messages by pairKey of the account uuids, oldest first; sender
    // and recipient are account uuids there.
    QMap<QString, QList<MessageRecord>> safespaceMessages;
    QMap<QString, MediaBlob> media; // by media id
    QList<Json> reports;
    QList<Json> diagnosticsBatches;      // the newest ones, for inspection
    QMap<QString, DriveFile> driveFiles; // by file id, in creation order of ids
    QStringList driveFileOrder;
    QHash<QString, GoogleTokenRecord> googleAccessTokens;  // by SHA-256 hex
    QHash<QString, GoogleTokenRecord> googleRefreshTokens; // by SHA-256 hex
    QHash<QString, QString> googleEmailBySub;
    // The conversation archive per account (archive_api.cpp describes its form).
    Json archive = Json::object();

    // Lookups used by several areas.
    Account *account(const QString &uuid);
    IdentityRecord *identityOfAccount(const QString &accountUuid);
    IdentityRecord *identity(const QString &id);
    static QString deviceKey(const QString &accountUuid, const QString &deviceId) {
        return accountUuid + u'/' + deviceId;
    }
    Device *device(const QString &accountUuid, const QString &deviceId);
    static QString pairKey(const QString &a, const QString &b);
    Conversation *conversation(const QString &a, const QString &b);
    MatchRecord *match(const QString &accountA, const QString &accountB);
    // Removes an account with everything it owns; answers the matches it
    // ended, so their partners can be told.
    QList<MatchRecord> deleteAccount(const QString &uuid);
    // Removes an identity, its likes and the matches made under it (with
    // their messages); answers the matches it ended.
    QList<MatchRecord> deleteIdentity(const QString &identityId);
    // Removes a match with its messages and the likes of its two identities
    // for each other (an unmatched pair is no longer liked).
    void deleteMatch(const QString &key);
    // Ends the account's sign-ins bound to the device: their tokens stop working.
    void endDeviceSessions(const QString &accountUuid, const QString &deviceId);

    Json toJson() const;
    static BackendState fromJson(const Json &json);
};

} // namespace cv::backend
