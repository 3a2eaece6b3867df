// Frames of a Safespace conversation, sent to "/app/safespace/<partner user
// uuid>" and delivered on "/user/queue/safespace". Only matched accounts talk
// here; the sender is the session's account. Messages are stored neutrally
// and each side receives them with its own "is_mine" and "partner_uuid".

#include "core/live_frames.h"
#include "core/live_routes.h"

namespace cv::backend {

namespace {

const QString kSafespace = QStringLiteral("/user/queue/safespace");

// Everything a handler needs for one frame. The messages reference leads straight into the stored
// conversation, so changes made through it are changes to the state. In this chat the identity
// fields of a MessageRecord hold account uuids, which is why they are compared with me().
struct SafespaceFrame {
    StompBroker &broker;
    BackendContext &context;
    const LiveSender &sender;
    QString partner; // account uuid
    QList<MessageRecord> &messages;
    const Json &body;

    const QString &me() const { return sender.accountUuid; }
    void toBoth(const Json &frame) const {
        broker.sendToUser(partner, kSafespace, frame);
        broker.sendToUser(me(), kSafespace, frame);
    }
    // Gives null for an unknown id, for the partner's message and for a deleted one, so edit() and
    // remove() need just one test.
    MessageRecord *ownMessage() const {
        MessageRecord *message = findMessage(messages, frameText(body, "message_id"));
        if (!message || message->senderIdentityId != me()) return nullptr;
        return message->serverForm.value("deleted_for_all", false) ? nullptr : message;
    }
};

void newMessage(const SafespaceFrame &f) {
    const auto envelopes = frameEnvelopes(f.body);
    if (!envelopes) return;
    const QString requestedType = frameText(f.body, "message_type");
    // A missing or unknown type is stored as TEXT, not refused.
    const QString type = requestedType == QLatin1String("IMAGE") || requestedType == QLatin1String("VOICE")
                             ? requestedType
                             : QStringLiteral("TEXT");
    const QString replyTo = frameText(f.body, "reply_to_id");
    // Read once, so atMs and the timestamp text describe the same moment.
    const qint64 now = f.context.nowMs();
    MessageRecord message;
    message.id = randomUuid();
    message.senderIdentityId = f.me();
    message.recipientIdentityId = f.partner;
    message.atMs = now;
    message.serverForm = {
        {"id", str(message.id)},
        {"envelopes", *envelopes},
        {"is_read", false},
        {"timestamp", isoUtc(now)},
        {"message_type", str(type)},
        {"reply_to_id", replyTo.isEmpty() ? Json(nullptr) : Json(str(replyTo))},
        {"reply_to", nullptr},
        {"is_one_time", type == QLatin1String("IMAGE") && f.body.value("is_one_time", Json()) == true},
        {"is_one_time_viewed", false},
        {"reactions", Json::array()},
        {"sender_device_id", str(f.sender.deviceId)},
        {"edited_at", nullptr},
        {"deleted_for_all", false}};
    // The list takes a copy, so the local record remains usable for the two views below.
    f.messages.append(message);
    f.context.changed();
    // Two separate frames, because the view differs even for a new message: the partner gets
    // is_mine false and the sender true, and partner_uuid names the other account in each.
    f.broker.sendToUser(f.partner, kSafespace, safespaceMessageFor(message, f.partner));
    f.broker.sendToUser(f.me(), kSafespace, safespaceMessageFor(message, f.me()));
}

void typing(const SafespaceFrame &f) {
    const QString content = frameText(f.body, "content");
    if (content != QLatin1String("START") && content != QLatin1String("STOP")) return;
    // Only the partner is told, and nothing is stored.
    f.broker.sendToUser(f.partner, kSafespace,
                        {{"type", "TYPING"}, {"sender_uuid", str(f.me())}, {"content", str(content)}});
}

void edit(const SafespaceFrame &f) {
    MessageRecord *message = f.ownMessage();
    const auto envelopes = frameEnvelopes(f.body);
    // Voice and image messages cannot be edited. The envelopes are replaced as a whole, so the
    // edit must bring one for each device that should read it.
    if (!message || !envelopes || message->serverForm.value("message_type", "TEXT") != "TEXT") return;
    const std::string editedAt = isoUtc(f.context.nowMs());
    message->serverForm["envelopes"] = *envelopes;
    message->serverForm["edited_at"] = editedAt;
    f.context.changed();
    f.toBoth({{"type", "EDIT"},
              {"id", str(message->id)},
              {"edited_at", editedAt},
              {"sender_device_id", str(f.sender.deviceId)},
              {"envelopes", *envelopes}});
}

void remove(const SafespaceFrame &f) {
    MessageRecord *message = f.ownMessage();
    // No scope is asked for here: a DELETE always applies to both sides. The emptied record stays
    // in the list.
    if (!message) return;
    markDeleted(message->serverForm);
    f.context.changed();
    f.toBoth({{"type", "DELETE"}, {"message_id", str(message->id)}});
}

void react(const SafespaceFrame &f) {
    MessageRecord *message = findMessage(f.messages, frameText(f.body, "message_id"));
    const QString emoji = frameText(f.body, "emoji");
    // Either side may react to any message that is not deleted. The emoji becomes a key in the
    // stored form, so an empty or overlong one is dropped.
    if (!message || emoji.isEmpty() || emoji.size() > 32 || message->serverForm.value("deleted_for_all", false)) return;
    toggleReaction(message->serverForm, emoji, f.me());
    f.context.changed();
    // Sent per reader, since is_mine depends on who reads.
    for (const QString &reader : {f.partner, f.me()})
        f.broker.sendToUser(reader, kSafespace,
                            {{"type", "REACTION_UPDATE"},
                             {"message_id", str(message->id)},
                             {"reactions", reactionsFor(message->serverForm, reader)}});
}

void onSafespaceFrame(StompBroker &broker, BackendContext &context, const LiveSender &sender, const QString &partner,
                      const QByteArray &bytes) {
    const Json body = parseFrameBody(bytes);
    // This check has to stand before the lookup below, because operator[] creates a missing list:
    // without it, frames between unmatched accounts would leave empty conversations behind. For a
    // new match the same behaviour supplies the first, empty list.
    if (partner == sender.accountUuid || !context.state.match(sender.accountUuid, partner)) return;
    QList<MessageRecord> &messages =
        context.state.safespaceMessages[BackendState::pairKey(sender.accountUuid, partner)];
    const SafespaceFrame frame{broker, context, sender, partner, messages, body};
    using Handler = void (*)(const SafespaceFrame &);
    static const QHash<QString, Handler> actions = {
        {QStringLiteral("TYPING"), typing},
        {QStringLiteral("EDIT"), edit},
        {QStringLiteral("DELETE"), remove},
        {QStringLiteral("REACT"), react},
    };
    // The absence of "action" is what marks a new message. If the member is there but unknown or
    // not text, as in {"action": 5}, the lookup finds no handler and the frame is dropped instead
    // of being stored as a message.
    if (!body.contains("action"))
        newMessage(frame);
    else if (const Handler handler = actions.value(frameText(body, "action")))
        handler(frame);
}

} // namespace

// The tail after the prefix is the partner's account uuid, not an identity id as in the roulette
// chat. The captured broker and context must outlive the route.
void registerLiveSafespace(StompBroker &broker, BackendContext &context) {
    broker.addRoute(QStringLiteral("/app/safespace/"),
                    [&broker, &context](const LiveSender &sender, const QString &tail, const QByteArray &body) {
                        onSafespaceFrame(broker, context, sender, tail, body);
                    });
}

} // namespace cv::backend
