// Frames of the roulette and private chats, sent to "/app/chat/<partner
// identity id>". The sender is the identity of the session's account, never
// a field of the frame; frames between identities that were never paired, or
// where one side blocked the other, are dropped without an answer.

#include "core/api.h"
#include "core/live_frames.h"
#include "core/live_routes.h"

namespace cv::backend {

namespace {

const QString kMessages = QStringLiteral("/user/queue/messages");

// Pointers into the backend state, none of them null once pairOf() has returned the pair. They are
// meant for the handling of one frame.
struct ChatPair {
    IdentityRecord *me;
    IdentityRecord *partner;
    Conversation *conversation;
};

// Decides whether a frame may be handled at all; the handlers below do not repeat these checks. An
// existing conversation is the proof that the two were paired. It is looked up, not created, so
// writing to a stranger leaves no trace.
std::optional<ChatPair> pairOf(BackendContext &context, const LiveSender &sender, const QString &partnerId) {
    BackendState &state = context.state;
    IdentityRecord *me = state.identityOfAccount(sender.accountUuid);
    IdentityRecord *partner = state.identity(partnerId);
    if (!me || !partner || partner->accountUuid == me->accountUuid) return std::nullopt;
    Conversation *conversation = state.conversation(me->id, partner->id);
    const Account *myAccount = state.account(me->accountUuid);
    const Account *partnerAccount = state.account(partner->accountUuid);
    if (!conversation || !myAccount || !partnerAccount) return std::nullopt;
    // A block by either side stops both directions, including typing and read notices.
    if (myAccount->blockedIdentityIds.contains(partner->id) || partnerAccount->blockedIdentityIds.contains(me->id))
        return std::nullopt;
    return ChatPair{me, partner, conversation};
}

// What a handler needs for one frame. Apart from the pair it holds only references, among them the
// body local to onChatFrame(), so it must not outlive that call.
struct ChatFrame {
    StompBroker &broker;
    BackendContext &context;
    const LiveSender &sender;
    ChatPair pair;
    const Json &body;

    // Sends one frame to both sides, each with its own view of reactions.
    void toBoth(const Json &frame) const {
        // Both accounts get the same JSON, so this suits frames whose content does not depend on
        // the reader. react() sends its frames one by one for that reason.
        broker.sendToUser(pair.partner->accountUuid, kMessages, frame);
        broker.sendToUser(pair.me->accountUuid, kMessages, frame);
    }
    // One of the sender's own, not deleted messages of this conversation.
    MessageRecord *ownMessage() const {
        // The search covers this conversation only, so an id from another chat is not found. Since
        // a deleted message also yields null, it can be neither edited nor deleted a second time.
        MessageRecord *message = findMessage(pair.conversation->messages, frameText(body, "message_id"));
        if (!message || message->senderIdentityId != pair.me->id) return nullptr;
        return message->serverForm.value("deleted_for_all", false) ? nullptr : message;
    }
};

void newMessage(const ChatFrame &f, const QString &type) {
    // Malformed envelopes drop the whole message before an id is made or anything is stored.
    const auto envelopes = frameEnvelopes(f.body);
    if (!envelopes) return;
    const QString replyTo = frameText(f.body, "reply_to_id");
    // Id, sender and time are set by the server; the frame supplies just the envelopes, the reply
    // id and the one-time flag. That flag counts only for an IMAGE and only as a real JSON true:
    // the text "true" gives false.
    Json form = {{"id", str(randomUuid())},
                 {"sender_id", str(f.pair.me->id)},
                 {"recipient_id", str(f.pair.partner->id)},
                 {"timestamp", isoUtc(f.context.nowMs())},
                 {"is_read", false},
                 {"message_type", str(type)},
                 {"reply_to_id", replyTo.isEmpty() ? Json(nullptr) : Json(str(replyTo))},
                 {"reply_to", nullptr},
                 {"is_one_time", type == QLatin1String("IMAGE") && f.body.value("is_one_time", Json()) == true},
                 {"is_one_time_viewed", false},
                 {"reactions", Json::array()},
                 {"envelopes", *envelopes},
                 {"sender_device_id", str(f.sender.deviceId)},
                 {"edited_at", nullptr},
                 {"deleted_for_all", false}};
    // The form is moved away here, so later code must read the stored record. A new message has no
    // reactions yet, which makes the view for one side right for both.
    const MessageRecord &stored = appendMessage(f.context, std::move(form));
    // The sender's own sessions get the server's copy too: it replaces the
    // sending device's optimistic message and shows it on the other devices.
    f.toBoth(messageFor(stored.serverForm, f.pair.me->id));
}

void edit(const ChatFrame &f) {
    MessageRecord *message = f.ownMessage();
    const auto envelopes = frameEnvelopes(f.body);
    // Only text can be edited, and a stored form without a message_type counts as text. The
    // original timestamp and id stay, so the message keeps its place.
    if (!message || !envelopes || message->serverForm.value("message_type", "TEXT") != "TEXT") return;
    // Taken once, so that the stored form and the frame carry the same time.
    const std::string editedAt = isoUtc(f.context.nowMs());
    message->serverForm["envelopes"] = *envelopes;
    message->serverForm["edited_at"] = editedAt;
    f.context.changed();
    f.toBoth({{"type", "EDIT"},
              {"id", str(message->id)},
              {"sender_id", str(f.pair.me->id)},
              {"recipient_id", str(f.pair.partner->id)},
              {"edited_at", editedAt},
              {"sender_device_id", str(f.sender.deviceId)},
              {"envelopes", *envelopes}});
}

void remove(const ChatFrame &f) {
    MessageRecord *message = f.ownMessage();
    // Any scope other than ALL is ignored without an answer, as nothing would change for the
    // partner.
    if (!message || frameText(f.body, "scope") != QLatin1String("ALL")) return;
    markDeleted(message->serverForm);
    // A device that misses this frame drops the message at its next load.
    recordDeletedForEveryone(f.context, f.pair.me->accountUuid, QStringLiteral("roulette_") + f.pair.partner->id,
                             message->id);
    // Each account files the deletion under the other side's identity: for A and B, A's entry goes
    // under "roulette_" plus B's id and B's under "roulette_" plus A's id.
    recordDeletedForEveryone(f.context, f.pair.partner->accountUuid, QStringLiteral("roulette_") + f.pair.me->id,
                             message->id);
    f.context.changed();
    f.toBoth({{"type", "DELETE"},
              {"message_id", str(message->id)},
              {"scope", "ALL"},
              {"sender_id", str(f.pair.me->id)},
              {"recipient_id", str(f.pair.partner->id)}});
}

void react(const ChatFrame &f) {
    // Looks in the whole conversation instead of using ownMessage(), because either side may react
    // to any message that is not deleted. The 32 limit counts UTF-16 units, so it allows 16 emoji
    // that take two units each.
    MessageRecord *message = findMessage(f.pair.conversation->messages, frameText(f.body, "message_id"));
    const QString emoji = frameText(f.body, "content");
    if (!message || emoji.isEmpty() || emoji.size() > 32 || message->serverForm.value("deleted_for_all", false)) return;
    toggleReaction(message->serverForm, emoji, f.pair.me->id);
    f.context.changed();
    // The count is the same for both readers but is_mine is not, so each gets its own frame.
    for (const IdentityRecord *reader : {f.pair.partner, f.pair.me})
        f.broker.sendToUser(reader->accountUuid, kMessages,
                            {{"type", "REACTION_UPDATE"},
                             {"message_id", str(message->id)},
                             {"reactions", reactionsFor(message->serverForm, reader->id)}});
}

// Passed on to the partner and never stored. The content is limited to the two known words because
// it is forwarded as received.
void typing(const ChatFrame &f) {
    const QString content = frameText(f.body, "content");
    if (content != QLatin1String("START") && content != QLatin1String("STOP")) return;
    f.broker.sendToUser(f.pair.partner->accountUuid, QStringLiteral("/user/queue/typing"),
                        {{"type", "TYPING"},
                         {"sender_id", str(f.pair.me->id)},
                         {"recipient_id", str(f.pair.partner->id)},
                         {"content", str(content)}});
}

void read(const ChatFrame &f) {
    bool changed = false;
    // One READ frame covers every unread message from the partner; it names no message. Repeating
    // it changes nothing in the state, though the notices below still go out.
    for (MessageRecord &message : f.pair.conversation->messages)
        if (message.senderIdentityId == f.pair.partner->id && !message.serverForm.value("is_read", false)) {
            message.serverForm["is_read"] = true;
            changed = true;
        }
    if (changed) f.context.changed();
    f.broker.sendToUser(f.pair.partner->accountUuid, QStringLiteral("/user/queue/read"),
                        {{"type", "READ"}, {"status", "READ"}, {"reader_id", str(f.pair.me->id)}});
    // The reader's other devices mark the conversation read as well.
    f.broker.sendToUser(f.pair.me->accountUuid, kMessages,
                        {{"type", "READ_SELF"}, {"conversation_id", str(f.pair.partner->id)}}, f.sender.sessionId);
}

void announceMatch(const ChatFrame &f) {
    BackendState &state = f.context.state;
    // addLike() reports a mutual like on repeats too, so this check keeps the first match and its
    // time and prevents a second announcement.
    if (state.match(f.pair.me->accountUuid, f.pair.partner->accountUuid)) return;
    // The smaller account uuid goes first, so the record looks the same whoever liked last: with
    // accounts "a" and "b", "a" is first in both cases.
    const bool meFirst = f.pair.me->accountUuid < f.pair.partner->accountUuid;
    const IdentityRecord *first = meFirst ? f.pair.me : f.pair.partner;
    const IdentityRecord *second = meFirst ? f.pair.partner : f.pair.me;
    const qint64 now = f.context.nowMs();
    state.matches.insert(BackendState::pairKey(first->accountUuid, second->accountUuid),
                         {first->accountUuid, second->accountUuid, first->id, second->id, now, {}});
    f.context.changed();
    // Each side is told about the other one, so the two frames swap partner_id and
    // partner_identity_uuid but share matched_at. From now on the Safespace route accepts frames
    // between these accounts.
    for (const auto &[reader, other] : {std::pair{first, second}, std::pair{second, first}})
        f.broker.sendToUser(reader->accountUuid, QStringLiteral("/user/queue/safespace"),
                            {{"type", "MATCH_CREATED"},
                             {"partner_id", str(other->accountUuid)},
                             {"partner_identity_uuid", str(other->id)},
                             {"matched_at", isoUtc(now)}});
}

void like(const ChatFrame &f) {
    const QString content = frameText(f.body, "content");
    bool mutual = false;
    if (content == QLatin1String("LIKE"))
        mutual = addLike(f.context, f.pair.me->id, f.pair.partner->id);
    else if (content == QLatin1String("UNLIKE"))
        removeLike(f.context, f.pair.me->id, f.pair.partner->id);
    else
        return;
    // The frame type is LIKE for both actions; the content tells the partner whether the like was
    // given or taken back. An UNLIKE leaves an existing match alone.
    f.broker.sendToUser(f.pair.partner->accountUuid, QStringLiteral("/user/queue/like"),
                        {{"type", "LIKE"},
                         {"sender_id", str(f.pair.me->id)},
                         {"recipient_id", str(f.pair.partner->id)},
                         {"content", str(content)}});
    // The Safespace lists show the likes received and refresh on this notice.
    if (content == QLatin1String("LIKE"))
        f.broker.sendToUser(f.pair.partner->accountUuid, QStringLiteral("/user/queue/safespace"),
                            {{"type", "LIKE_RECEIVED"}, {"sender_id", str(f.pair.me->id)}});
    if (mutual) announceMatch(f);
}

void onChatFrame(StompBroker &broker, BackendContext &context, const LiveSender &sender, const QString &partnerId,
                 const QByteArray &bytes) {
    // Parsing comes first, so a body that is not a JSON object is rejected even between strangers,
    // while a pair that may not talk is dropped silently.
    const Json body = parseFrameBody(bytes);
    const auto pair = pairOf(context, sender, partnerId);
    if (!pair) return;
    const ChatFrame frame{broker, context, sender, *pair, body};
    const QString type = frameText(body, "type");
    using Handler = void (*)(const ChatFrame &);
    // Built once, on the first frame. An unknown type looks up as a null pointer, which the branch
    // below tests before calling. The three message types stay out of the table because
    // newMessage() also needs the type.
    static const QHash<QString, Handler> handlers = {
        {QStringLiteral("EDIT"), edit},     {QStringLiteral("DELETE"), remove}, {QStringLiteral("REACTION"), react},
        {QStringLiteral("TYPING"), typing}, {QStringLiteral("READ"), read},     {QStringLiteral("LIKE"), like},
    };
    if (type == QLatin1String("TEXT") || type == QLatin1String("IMAGE") || type == QLatin1String("VOICE"))
        newMessage(frame, type);
    else if (const Handler handler = handlers.value(type))
        handler(frame);
    // Other types are not carried.
}

} // namespace

// The tail is what follows the prefix, here the partner's identity id. Broker and context are
// captured by reference and must outlive the route.
void registerLiveChat(StompBroker &broker, BackendContext &context) {
    broker.addRoute(QStringLiteral("/app/chat/"),
                    [&broker, &context](const LiveSender &sender, const QString &tail, const QByteArray &body) {
                        onChatFrame(broker, context, sender, tail, body);
                    });
}

} // namespace cv::backend
