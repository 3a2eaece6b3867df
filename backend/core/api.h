#pragma once
// The handler areas of the stand-in backend. Each registers its routes on the
// router; helpers that several areas share are declared here too.

#include "core/backend_context.h"
#include "core/multipart.h"
#include "core/router.h"

namespace cv::backend {

class StompBroker;

void registerAuthApi(Router &router, BackendContext &context);       // /auth/google, /auth/refresh
void registerGoogleStandIn(Router &router, BackendContext &context); // /oauth/authorize, /oauth/token
// /identity, /photo-reviews: a purge announces the matches it ended.
void registerIdentityApi(Router &router, BackendContext &context, StompBroker &broker);
void registerRouletteApi(Router &router, BackendContext &context); // /roulette/match, /presence
void registerLikesApi(Router &router, BackendContext &context);    // /identity/likes, /identity/like-status
void registerChatApi(Router &router, BackendContext &context);     // /chat/conversations
void registerProfileApi(Router &router, BackendContext &context);  // /profile, /preferences
// /devices, /users, /reports: revocation and deletion end live sessions.
void registerAccountApi(Router &router, BackendContext &context, StompBroker &broker);
void registerDiagnosticsApi(Router &router, BackendContext &context); // /diagnostics
void registerKeysApi(Router &router, BackendContext &context);        // /keys
void registerMediaApi(Router &router, BackendContext &context);       // /chat/media, /media
void registerDriveApi(Router &router, BackendContext &context);       // /drive/v3, /upload/drive/v3
void registerExportApi(Router &router, BackendContext &context);      // /users/me/export
void registerArchiveApi(Router &router, BackendContext &context);     // /archive
// /safespace: read marks and removals are announced on the live connection.
void registerSafespaceApi(Router &router, BackendContext &context, StompBroker &broker);

// Tells both accounts of an ended match: {"type":"UNMATCH","partner_id"} on
// their "/user/queue/safespace".
void announceUnmatch(StompBroker &broker, const MatchRecord &match);

// The route path of a REST endpoint: "/api/v1" + path.
inline QString api(const char *path) { return QLatin1String(kApiPrefix) + QLatin1String(path); }

// An identity as the client reads it; `viewer` adds the distance when both
// share their location.
Json renderIdentity(const BackendContext &context, const IdentityRecord &identity,
                    const IdentityRecord *viewer = nullptr);

// Stores uploaded bytes and answers their media id; mediaUrl gives the address
// (below this server's own base address) at which a signed-in user reads it.
QString storeMedia(BackendContext &context, const QString &ownerAccountUuid, QByteArray data, QByteArray contentType);
QString mediaUrl(const BackendContext &context, const QString &mediaId);

// Applies an "image_order" list to a list of media ids: kept photos named by
// their address, each "__new__" by the next uploaded "files" part. Answers
// the new list of media ids. Throws 400 on an unknown address or when
// placeholders and files do not pair up.
// New photos go to `held` instead when photos wait for review.
QStringList applyImageOrder(BackendContext &context, const QString &ownerAccountUuid, const QStringList &currentIds,
                            const Json &order, const QList<MultipartPart> &files, QList<PendingPhoto> &held);

// Stores an uploaded photo: into `photos`, or into `held` for review when
// photos wait for it.
void addUploadedPhoto(BackendContext &context, const QString &ownerAccountUuid, QByteArray data, QStringList &photos,
                      QList<PendingPhoto> &held);
// The "pending_images" of a record: [{"uuid", "url", "status"}].
Json renderPendingPhotos(const BackendContext &context, const QList<PendingPhoto> &photos);
// /photo-reviews: the owner withdraws a photo under review or rejected.
void registerPhotoReviewApi(Router &router, BackendContext &context);
// Moderation of a held photo of the account: the one with `reviewId`, or
// without it the oldest still waiting (identity before profile). Approval
// moves it to the photos; rejection marks it "REJECTED". Answers the review
// id, or nothing when there is no such photo.
std::optional<QString> approvePhoto(BackendContext &context, const QString &accountUuid, const QString &reviewId);
std::optional<QString> rejectPhoto(BackendContext &context, const QString &accountUuid, const QString &reviewId);

// Records a like; answers whether it is now mutual. The live connection calls it.
bool addLike(BackendContext &context, const QString &fromIdentityId, const QString &toIdentityId);
// Takes a like back (nothing when there is none).
void removeLike(BackendContext &context, const QString &fromIdentityId, const QString &toIdentityId);

// Remembers a roulette chat message deleted for everyone in the account's
// archive of the conversation ("roulette_<partner identity id>"): its id is
// listed as deleted for good, so a device that missed the deletion drops it.
void recordDeletedForEveryone(BackendContext &context, const QString &accountUuid, const QString &conversationKey,
                              const QString &messageId);

// Appends a message (server form) to the conversation of its sender and
// recipient, creating the conversation when needed; fills "id" and
// "timestamp" when missing. The live connection calls it.
MessageRecord &appendMessage(BackendContext &context, Json serverForm);

} // namespace cv::backend
