/*
 * Turns untrusted frame bodies into checked JSON and stored messages into what one reader may see.
 * A stored form keeps the ids of everyone who reacted under a private key; toggleReaction()
 * maintains it, and messageFor() swaps it for counts before sending. Stored forms must therefore
 * not be sent directly.
 */
#include "core/live_frames.h"

namespace cv::backend {

namespace {
// Reactions by emoji, each with the ids of its reactors; never sent as is.
constexpr auto kReactors = "reactors";
} // namespace

Json parseFrameBody(const QByteArray &body) {
    std::optional<Json> json = tryParseJson(body);
    if (!json || !json->is_object()) throw StompRejection{QStringLiteral("The frame body must be a JSON object")};
    return std::move(*json);
}

QString frameText(const Json &frame, const char *key) {
    auto it = frame.find(key);
    return it != frame.end() && it->is_string() ? qstr(it->get<std::string>()) : QString();
}

// One malformed envelope rejects the whole list. Only the three known members are copied, so
// extras are neither stored nor forwarded; an empty list is valid.
std::optional<Json> frameEnvelopes(const Json &frame) {
    auto it = frame.find("envelopes");
    if (it == frame.end() || !it->is_array()) return std::nullopt;
    Json out = Json::array();
    for (const Json &envelope : *it) {
        // is_object() must come first, since value() throws on other types.
        if (!envelope.is_object() || !envelope.value("device_id", Json()).is_string() ||
            !envelope.value("ciphertext", Json()).is_string())
            return std::nullopt;
        const Json header = envelope.value("ratchet_header", Json());
        if (!header.is_string() && !header.is_null()) return std::nullopt;
        out.push_back(
            {{"device_id", envelope["device_id"]}, {"ciphertext", envelope["ciphertext"]}, {"ratchet_header", header}});
    }
    return out;
}

// The pointer holds only until the list changes.
MessageRecord *findMessage(QList<MessageRecord> &messages, const QString &id) {
    for (MessageRecord &message : messages)
        if (message.id == id) return &message;
    return nullptr;
}

// With A and B on one emoji, a second call for A leaves B alone.
void toggleReaction(Json &storedForm, const QString &emoji, const QString &reactor) {
    Json &reactors = storedForm[kReactors];
    if (!reactors.is_object()) reactors = Json::object();
    Json &ids = reactors[str(emoji)];
    if (!ids.is_array()) ids = Json::array();
    const std::string who = str(reactor);
    auto it = std::find(ids.begin(), ids.end(), Json(who));
    if (it != ids.end())
        ids.erase(it);
    else
        ids.push_back(who);
    // An emoji without reactors goes, or reactionsFor() would list it with count 0. The ids
    // reference is dead afterwards.
    if (ids.empty()) reactors.erase(str(emoji));
}

Json reactionsFor(const Json &storedForm, const QString &reader) {
    Json out = Json::array();
    auto it = storedForm.find(kReactors);
    if (it == storedForm.end() || !it->is_object()) return out;
    const Json who = str(reader);
    for (auto entry = it->begin(); entry != it->end(); ++entry)
        out.push_back({{"emoji", entry.key()},
                       {"count", entry->size()},
                       {"is_mine", std::find(entry->begin(), entry->end(), who) != entry->end()}});
    return out;
}

Json messageFor(const Json &storedForm, const QString &reader) {
    Json out = storedForm;
    out.erase(kReactors);
    if (out.contains("reactions")) out["reactions"] = reactionsFor(storedForm, reader);
    return out;
}

Json safespaceMessageFor(const MessageRecord &message, const QString &reader) {
    Json out = messageFor(message.serverForm, reader);
    out["is_mine"] = message.senderIdentityId == reader;
    out["partner_uuid"] =
        str(message.senderIdentityId == reader ? message.recipientIdentityId : message.senderIdentityId);
    return out;
}

// The record stays, so its id can still be found, but its content and reactions are gone.
void markDeleted(Json &storedForm) {
    storedForm["deleted_for_all"] = true;
    storedForm["envelopes"] = Json::array();
    storedForm.erase(kReactors);
}

} // namespace cv::backend
