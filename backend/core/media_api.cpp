// Uploaded files: identity and profile photos, served to signed-in users
// only, and the encrypted chat media (the server stores ciphertext it cannot
// read), served to anyone who has its address: the file is encrypted with its
// own key, which travels only inside the end-to-end encrypted message.

#include "core/api.h"

namespace cv::backend {

namespace {

// The content type the chat media upload stores; photos are "image/jpeg".
constexpr const char *kEncryptedChatMedia = "application/octet-stream";

HttpResponse upload(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    for (const MultipartPart &part : requireMultipart(request)) {
        if (part.name != "file") continue;
        const QString id = storeMedia(context, account.uuid, part.data, kEncryptedChatMedia);
        return HttpResponse::json(200, {{"url", str(mediaUrl(context, id))}});
    }
    return HttpResponse::error(400, QStringLiteral("Part 'file' is required"));
}

HttpResponse download(BackendContext &context, const HttpRequest &request) {
    auto it = context.state.media.find(request.param(0));
    // Photos ask for a session before anything is said about the id.
    if (it == context.state.media.end() || it->contentType != kEncryptedChatMedia) context.requireAccount(request);
    if (it == context.state.media.end()) return HttpResponse::error(404, QStringLiteral("No such file"));
    return HttpResponse::bytes(200, it->data, it->contentType);
}

// Marks a one-time message opened; only its recipient may.
HttpResponse chatMessageViewed(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    const IdentityRecord &me = context.requireIdentity(account);
    const QString messageId = request.param(0);
    for (Conversation &conversation : context.state.conversations) {
        for (MessageRecord &message : conversation.messages) {
            if (message.id != messageId) continue;
            if (message.recipientIdentityId != me.id)
                return HttpResponse::error(403, QStringLiteral("Only the recipient can open this message"));
            message.serverForm["is_one_time_viewed"] = true;
            context.changed();
            return HttpResponse::noContent();
        }
    }
    return HttpResponse::error(404, QStringLiteral("No such message"));
}

// The same for a Safespace message, whose recipient is an account.
HttpResponse safespaceMessageViewed(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    const QString messageId = request.param(0);
    for (QList<MessageRecord> &messages : context.state.safespaceMessages) {
        for (MessageRecord &message : messages) {
            if (message.id != messageId) continue;
            if (message.recipientIdentityId != account.uuid)
                return HttpResponse::error(403, QStringLiteral("Only the recipient can open this message"));
            message.serverForm["is_one_time_viewed"] = true;
            context.changed();
            return HttpResponse::noContent();
        }
    }
    return HttpResponse::error(404, QStringLiteral("No such Safespace message"));
}

} // namespace

QString storeMedia(BackendContext &context, const QString &ownerAccountUuid, QByteArray data, QByteArray contentType) {
    const QString id = randomUuid();
    context.state.media.insert(id, {ownerAccountUuid, std::move(contentType), std::move(data)});
    context.changed();
    return id;
}

QString mediaUrl(const BackendContext &context, const QString &mediaId) {
    return context.baseUrl() + api("/media/") + mediaId;
}

void registerMediaApi(Router &router, BackendContext &context) {
    router.add("POST", api("/chat/media/upload"), [&context](HttpRequest &r) { return upload(context, r); });
    router.add("GET", api("/media/{}"), [&context](HttpRequest &r) { return download(context, r); });
    router.add("POST", api("/chat/media/messages/{}/viewed"),
               [&context](HttpRequest &r) { return chatMessageViewed(context, r); });
    router.add("POST", api("/chat/media/safespace/messages/{}/viewed"),
               [&context](HttpRequest &r) { return safespaceMessageViewed(context, r); });
}

} // namespace cv::backend
