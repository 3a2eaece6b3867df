// The chat list of past roulette partners and the server's history of each
// conversation (server form: per-device envelopes only).

#include "core/api.h"
#include "core/live_frames.h"

#include <QDateTime>

namespace cv::backend {

namespace {

// Assumes me is one of the two ids: any other id would get firstIdentityId back, so callers that
// walk the whole map test involves() first.
QString partnerOf(const Conversation &conversation, const QString &me) {
    return conversation.firstIdentityId == me ? conversation.secondIdentityId : conversation.firstIdentityId;
}

bool involves(const Conversation &conversation, const QString &identityId) {
    return conversation.firstIdentityId == identityId || conversation.secondIdentityId == identityId;
}

// Filters the stored conversations down to pointers, sorts those, then renders each from the
// caller's side. The pointers lead into context.state.conversations, so nothing may insert or
// remove conversations before the answer is built.
HttpResponse listConversations(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    const IdentityRecord &me = context.requireIdentity(account);
    QList<const Conversation *> listed;
    for (const Conversation &conversation : context.state.conversations) {
        if (!involves(conversation, me.id) || conversation.deletedBy.contains(me.id)) continue;
        // Both tests protect later steps: the sort and the rendering call messages.last(), which
        // needs a non-empty list, and the rendering dereferences the partner's identity, which may
        // have been deleted since.
        if (conversation.messages.isEmpty() || !context.state.identity(partnerOf(conversation, me.id))) continue;
        listed.append(&conversation);
    }
    // Newest last message first. Conversations with equal times keep the map's key order, so the
    // list does not shuffle between requests.
    std::stable_sort(listed.begin(), listed.end(), [](const Conversation *a, const Conversation *b) {
        return a->messages.last().atMs > b->messages.last().atMs;
    });
    Json out = Json::array();
    for (const Conversation *conversation : listed) {
        const IdentityRecord *partner = context.state.identity(partnerOf(*conversation, me.id));
        out.push_back({{"partner", renderIdentity(context, *partner, &me)},
                       {"last_message", messageFor(conversation->messages.last().serverForm, me.id)}});
    }
    return HttpResponse::json(200, out);
}

// The partner's identity id comes from the path, and the lookup pairs it with the caller's own id,
// so a caller can only reach conversations they are part of.
HttpResponse history(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    const IdentityRecord &me = context.requireIdentity(account);
    const Conversation *conversation = context.state.conversation(me.id, request.param(0));
    if (!conversation) return HttpResponse::error(404, QStringLiteral("No conversation with this identity"));
    // The lowest possible time lets every message pass the comparison below when no "since" is
    // given.
    qint64 since = std::numeric_limits<qint64>::min();
    if (request.hasQueryItem(QStringLiteral("since"))) {
        // A time without an offset or Z is read as the server's local time.
        const QDateTime time = QDateTime::fromString(request.queryValue(QStringLiteral("since")), Qt::ISODateWithMs);
        if (!time.isValid()) return HttpResponse::error(400, QStringLiteral("since must be an ISO-8601 time"));
        since = time.toMSecsSinceEpoch();
    }
    Json out = Json::array();
    // The bound is exclusive, so a client can pass the time of its newest message without getting
    // it again: with messages at 1000, 2000 and 3000 ms, since = 2000 returns only the last.
    for (const MessageRecord &message : conversation->messages)
        if (message.atMs > since) out.push_back(messageFor(message.serverForm, me.id));
    return HttpResponse::json(200, out);
}

// Hides the conversation from the caller's list only. The messages stay stored and the partner
// still sees them; repeating the call before a new message arrives answers 404.
HttpResponse deleteConversation(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    const IdentityRecord &me = context.requireIdentity(account);
    Conversation *conversation = context.state.conversation(me.id, request.param(0));
    if (!conversation || conversation->deletedBy.contains(me.id))
        return HttpResponse::error(404, QStringLiteral("No conversation with this identity"));
    conversation->deletedBy.insert(me.id);
    context.changed();
    return HttpResponse::noContent();
}

} // namespace

// Completes the server form, files it under its pair and creates the conversation on first
// contact. The returned reference points into the stored list, so use it before anything else
// changes that conversation.
MessageRecord &appendMessage(BackendContext &context, Json serverForm) {
    MessageRecord message;
    if (!serverForm.contains("id") || serverForm["id"].is_null()) serverForm["id"] = str(randomUuid());
    const qint64 now = context.nowMs();
    if (!serverForm.contains("timestamp") || !serverForm["timestamp"].is_string())
        serverForm["timestamp"] = isoUtc(now);
    // An id that is not a string is kept as its JSON text, so the number 42 becomes "42".
    message.id =
        serverForm["id"].is_string() ? qstr(serverForm["id"].get<std::string>()) : qstr(serverForm["id"].dump());
    message.senderIdentityId = qstr(serverForm.value("sender_id", ""));
    message.recipientIdentityId = qstr(serverForm.value("recipient_id", ""));
    const QDateTime time = QDateTime::fromString(qstr(serverForm["timestamp"].get<std::string>()), Qt::ISODateWithMs);
    // A timestamp string that does not parse stays unchanged in the server form, while atMs falls
    // back to the current time.
    message.atMs = time.isValid() ? time.toMSecsSinceEpoch() : now;
    message.serverForm = std::move(serverForm);

    const QString key = BackendState::pairKey(message.senderIdentityId, message.recipientIdentityId);
    auto it = context.state.conversations.find(key);
    if (it == context.state.conversations.end()) {
        Conversation conversation;
        // Sorting makes the stored pair independent of who wrote first: a message from "b" to "a"
        // gives first "a", second "b".
        conversation.firstIdentityId = std::min(message.senderIdentityId, message.recipientIdentityId);
        conversation.secondIdentityId = std::max(message.senderIdentityId, message.recipientIdentityId);
        conversation.createdMs = now;
        it = context.state.conversations.insert(key, conversation);
    }
    it->deletedBy.clear(); // a new message brings the conversation back to both lists
    it->messages.append(std::move(message));
    context.changed();
    return it->messages.last();
}

// The handlers hold context by reference, so it must outlive the router.
void registerChatApi(Router &router, BackendContext &context) {
    router.add("GET", api("/chat/conversations"), [&context](HttpRequest &r) { return listConversations(context, r); });
    router.add("GET", api("/chat/conversations/{}/messages"),
               [&context](HttpRequest &r) { return history(context, r); });
    router.add("DELETE", api("/chat/conversations/{}"),
               [&context](HttpRequest &r) { return deleteConversation(context, r); });
}

} // namespace cv::backend
