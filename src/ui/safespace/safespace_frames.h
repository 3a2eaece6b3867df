#pragma once
// The frames of a Safespace conversation, sent to "/app/safespace/<partner
// user uuid>" by the Safespace chat and by the private chat once its pair has
// a match. The destination names the partner; keys in the order the server
// reads them.

#include <QList>
#include <QString>
#include <optional>

#include "util/json.h"

namespace cv::chat::safespace_frames {

// A text: no "message_type"; "reply_to_id" only when answering.
Json text(const QString &senderDeviceId, const QList<Json> &envelopes, const std::optional<QString> &replyToId);
// "IMAGE" (with "is_one_time") or "VOICE".
Json media(const QString &type, bool isOneTime, const QString &senderDeviceId, const QList<Json> &envelopes,
           const std::optional<QString> &replyToId);
Json typing(bool start);
Json edit(const QString &messageId, const QString &senderDeviceId, const QList<Json> &envelopes);
Json deleteForAll(const QString &messageId);
Json reaction(const QString &messageId, const QString &emoji);

} // namespace cv::chat::safespace_frames
