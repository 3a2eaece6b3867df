/*
 * Builds the JSON frames a chat sends and the plaintext of its media messages, turning Qt values
 * into standard strings on the way. The builders share no state and check nothing, so the caller
 * has to bring valid ids and envelopes that are already encrypted.
 */
#include "ui/chatkit/engine/chat_frames.h"

namespace cv::chat::frames {

namespace {
Json envelopeArray(const QList<Json> &envelopes) {
    // Starts as an explicit array, so an empty list gives [] and not null.
    Json array = Json::array();
    for (const Json &envelope : envelopes)
        array.push_back(envelope);
    return array;
}
} // namespace

Json content(const QString &type, const QString &recipientId, bool isOneTime, const QString &senderDeviceId,
             const QList<Json> &envelopes, const std::optional<QString> &replyToId) {
    Json frame = {{"type", toStd(type)},
                  {"recipient_id", toStd(recipientId)},
                  {"is_one_time", isOneTime},
                  {"sender_device_id", toStd(senderDeviceId)},
                  {"envelopes", envelopeArray(envelopes)}};
    // For a message that answers nothing the key is left out altogether, not sent as null.
    if (replyToId) frame["reply_to_id"] = toStd(*replyToId);
    return frame;
}

Json edit(const QString &recipientId, const QString &messageId, const QString &senderDeviceId,
          const QList<Json> &envelopes) {
    return {{"type", "EDIT"},
            {"recipient_id", toStd(recipientId)},
            {"message_id", toStd(messageId)},
            {"sender_device_id", toStd(senderDeviceId)},
            {"envelopes", envelopeArray(envelopes)}};
}

// handleDeleteFrame compares the same "ALL" on the receiving side; with another scope it removes
// the message from the device only.
Json deleteForAll(const QString &recipientId, const QString &messageId) {
    return {
        {"type", "DELETE"}, {"recipient_id", toStd(recipientId)}, {"message_id", toStd(messageId)}, {"scope", "ALL"}};
}

Json reaction(const QString &recipientId, const QString &messageId, const QString &emoji) {
    return {{"type", "REACTION"},
            {"recipient_id", toStd(recipientId)},
            {"message_id", toStd(messageId)},
            {"content", toStd(emoji)}};
}

Json typing(const QString &recipientId, bool start) {
    return {{"type", "TYPING"}, {"recipient_id", toStd(recipientId)}, {"content", start ? "START" : "STOP"}};
}

Json read(const QString &recipientId) {
    return {{"type", "READ"}, {"recipient_id", toStd(recipientId)}, {"content", "READ"}};
}

Json like(const QString &recipientId, bool like) {
    return {{"type", "LIKE"}, {"recipient_id", toStd(recipientId)}, {"content", like ? "LIKE" : "UNLIKE"}};
}

// Serialised to text because _sendMedia passes it on as the payload to encrypt, so the url and the
// file key travel inside the envelopes and not as fields of the frame.
QString mediaPayload(const QString &url, const QString &fileKey) {
    return QString::fromUtf8(dumpJson(Json{{"url", toStd(url)}, {"file_key", toStd(fileKey)}}));
}

} // namespace cv::chat::frames
