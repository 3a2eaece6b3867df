/*
 * Builds the JSON bodies of a conversation's outgoing frames as plain functions without state;
 * nothing is encrypted or sent here, so the envelopes must come in finished.
 */
#include "ui/safespace/safespace_frames.h"

namespace cv::chat::safespace_frames {

namespace {
// Starts from an explicit array so that an empty list is written as [] and not as null, which a
// default-built Json would give.
Json envelopeArray(const QList<Json> &envelopes) {
    Json out = Json::array();
    for (const Json &envelope : envelopes)
        out.push_back(envelope);
    return out;
}
} // namespace

Json text(const QString &senderDeviceId, const QList<Json> &envelopes, const std::optional<QString> &replyToId) {
    Json frame = Json::object();
    frame["sender_device_id"] = toStd(senderDeviceId);
    frame["envelopes"] = envelopeArray(envelopes);
    if (replyToId) frame["reply_to_id"] = toStd(*replyToId);
    return frame;
}

Json media(const QString &type, bool isOneTime, const QString &senderDeviceId, const QList<Json> &envelopes,
           const std::optional<QString> &replyToId) {
    Json frame = Json::object();
    frame["message_type"] = toStd(type);
    // Images carry the flag whether it is true or false; for another type the argument is ignored.
    if (type == QLatin1String("IMAGE")) frame["is_one_time"] = isOneTime;
    frame["sender_device_id"] = toStd(senderDeviceId);
    frame["envelopes"] = envelopeArray(envelopes);
    if (replyToId) frame["reply_to_id"] = toStd(*replyToId);
    return frame;
}

Json typing(bool start) { return Json{{"action", "TYPING"}, {"content", start ? "START" : "STOP"}}; }

// Takes a fresh set of envelopes as a new text does, but is told apart by "action" and names the
// message it changes.
Json edit(const QString &messageId, const QString &senderDeviceId, const QList<Json> &envelopes) {
    Json frame = Json::object();
    frame["action"] = "EDIT";
    frame["message_id"] = toStd(messageId);
    frame["sender_device_id"] = toStd(senderDeviceId);
    frame["envelopes"] = envelopeArray(envelopes);
    return frame;
}

Json deleteForAll(const QString &messageId) { return Json{{"action", "DELETE"}, {"message_id", toStd(messageId)}}; }

Json reaction(const QString &messageId, const QString &emoji) {
    return Json{{"action", "REACT"}, {"message_id", toStd(messageId)}, {"emoji", toStd(emoji)}};
}

} // namespace cv::chat::safespace_frames
