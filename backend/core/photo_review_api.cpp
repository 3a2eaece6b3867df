// Photos under review. With BackendOptions::photoReview a new identity or
// profile photo is held in "pending_images" until moderation approves it (it
// joins the photos) or rejects it (it stays listed as "REJECTED"); its owner
// can withdraw it at any time. Without the option photos are accepted at
// upload and nothing is ever under review.

#include "core/api.h"

namespace cv::backend {

namespace {

constexpr auto kWaiting = "PENDING_DETECTION";
constexpr auto kRejected = "REJECTED";

// The account's held photo named by `reviewId`, or the oldest still waiting
// when it is empty; identity photos before profile photos. `photos` is the
// list it was found in.
PendingPhoto *findHeld(BackendState &state, const QString &accountUuid, const QString &reviewId,
                       QList<PendingPhoto> **photos, QStringList **accepted) {
    Account *account = state.account(accountUuid);
    if (!account) return nullptr;
    IdentityRecord *identity = state.identityOfAccount(accountUuid);
    QList<QPair<QList<PendingPhoto> *, QStringList *>> lists;
    if (identity) lists.append({&identity->pendingPhotos, &identity->imageIds});
    lists.append({&account->pendingProfilePhotos, &account->profileImageIds});
    for (const auto &[list, images] : lists)
        for (PendingPhoto &photo : *list)
            if (reviewId.isEmpty() ? photo.status == QLatin1String(kWaiting) : photo.reviewId == reviewId) {
                *photos = list;
                *accepted = images;
                return &photo;
            }
    return nullptr;
}

HttpResponse withdraw(BackendContext &context, const HttpRequest &request) {
    const Account &account = context.requireAccount(request);
    const QString reviewId = request.param(0);
    QList<PendingPhoto> *photos = nullptr;
    QStringList *accepted = nullptr;
    const PendingPhoto *photo = findHeld(context.state, account.uuid, reviewId, &photos, &accepted);
    if (!photo) return HttpResponse::error(404, QStringLiteral("No such photo review"));
    context.state.media.remove(photo->mediaId);
    photos->removeIf([&](const PendingPhoto &held) { return held.reviewId == reviewId; });
    context.changed();
    return HttpResponse::noContent();
}

} // namespace

void addUploadedPhoto(BackendContext &context, const QString &ownerAccountUuid, QByteArray data, QStringList &photos,
                      QList<PendingPhoto> &held) {
    const QString mediaId = storeMedia(context, ownerAccountUuid, std::move(data), "image/jpeg");
    if (context.options.photoReview)
        held.append({randomUuid(), mediaId, QString::fromLatin1(kWaiting)});
    else
        photos.append(mediaId);
}

Json renderPendingPhotos(const BackendContext &context, const QList<PendingPhoto> &photos) {
    Json out = Json::array();
    for (const PendingPhoto &photo : photos)
        out.push_back({{"uuid", str(photo.reviewId)},
                       {"url", str(mediaUrl(context, photo.mediaId))},
                       {"status", str(photo.status)}});
    return out;
}

std::optional<QString> approvePhoto(BackendContext &context, const QString &accountUuid, const QString &reviewId) {
    QList<PendingPhoto> *photos = nullptr;
    QStringList *accepted = nullptr;
    const PendingPhoto *photo = findHeld(context.state, accountUuid, reviewId, &photos, &accepted);
    if (!photo) return std::nullopt;
    const PendingPhoto approved = *photo;
    accepted->append(approved.mediaId);
    photos->removeIf([&](const PendingPhoto &held) { return held.reviewId == approved.reviewId; });
    context.changed();
    return approved.reviewId;
}

std::optional<QString> rejectPhoto(BackendContext &context, const QString &accountUuid, const QString &reviewId) {
    QList<PendingPhoto> *photos = nullptr;
    QStringList *accepted = nullptr;
    PendingPhoto *photo = findHeld(context.state, accountUuid, reviewId, &photos, &accepted);
    if (!photo) return std::nullopt;
    photo->status = QString::fromLatin1(kRejected);
    context.changed();
    return photo->reviewId;
}

void registerPhotoReviewApi(Router &router, BackendContext &context) {
    router.add("DELETE", api("/photo-reviews/{}"), [&context](HttpRequest &r) { return withdraw(context, r); });
}

} // namespace cv::backend
