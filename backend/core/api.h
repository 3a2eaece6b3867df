#pragma once
// The handler areas of the stand-in backend. Each registers its routes on the
// router; helpers that several areas share are declared here too.

#include "core/backend_context.h"
#include "core/multipart.h"
#include "core/router.h"

namespace cv::backend {

class StompBroker;

void registerAuthApi(Router &router, BackendContext &context);        // /auth/google, /auth/refresh
void registerGoogleStandIn(Router &router, BackendContext &context);  // /oauth/authorize, /oauth/token
void registerIdentityApi(Router &router, BackendContext &context);    // /identity, /photo-reviews
void registerRouletteApi(Router &router, BackendContext &context);    // /roulette/match, /presence
void registerLikesApi(Router &router, BackendContext &context);       // /identity/likes, /identity/like-status
void registerChatApi(Router &router, BackendContext &context);        // /chat/conversations
void registerProfileApi(Router &router, BackendContext &context);     // /profile, /preferences
void registerAccountApi(Router &router, BackendContext &context);     // /devices, /users, /reports
void registerDiagnosticsApi(Router &router, BackendContext &context); // /diagnostics
void registerKeysApi(Router &router, BackendContext &context);        // /keys
void registerMediaApi(Router &router, BackendContext &context);       // /chat/media, /media
void registerDriveApi(Router &router, BackendContext &context);       // /drive/v3, /upload/drive/v3
void registerExportApi(Router &router, BackendContext &context);      // /users/me/export
void registerArchiveApi(Router &router, BackendContext &context);     // /archive
// /safespace: read marks and removals are announced on the live connection.
void registerSafespaceApi(Router &router, BackendContext &context, StompBroker &broker);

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
QStringList applyImageOrder(BackendContext &context, const QString &ownerAccountUuid, const QStringList &currentIds,
                            const Json &order, const QList<MultipartPart> &files);

// Records a like; answers whether it is now mutual. The live connection calls it.
bool addLike(BackendContext &context, const QString &fromIdentityId, const QString &toIdentityId);
// Takes a like back (nothing when there is none).
void removeLike(BackendContext &context, const QString &fromIdentityId, const QString &toIdentityId);

// Appends a message (server form) to the conversation of its sender and
// recipient, creating the conversation when needed; fills "id" and
// "timestamp" when missing. The live connection calls it.
MessageRecord &appendMessage(BackendContext &context, Json serverForm);

} // namespace cv::backend
