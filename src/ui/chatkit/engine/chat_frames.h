#pragma once
// The frames the roulette and private chats send to "/app/chat/<partner
// identity id>", keys in the order the server reads them.

#include <QList>
#include <QString>
#include <optional>

#include "util/json.h"

namespace cv::chat::frames {

// "TEXT", "IMAGE" or "VOICE"; "reply_to_id" only when answering.
Json content(const QString &type, const QString &recipientId, bool isOneTime, const QString &senderDeviceId,
             const QList<Json> &envelopes, const std::optional<QString> &replyToId);
Json edit(const QString &recipientId, const QString &messageId, const QString &senderDeviceId,
          const QList<Json> &envelopes);
Json deleteForAll(const QString &recipientId, const QString &messageId);
Json reaction(const QString &recipientId, const QString &messageId, const QString &emoji);
Json typing(const QString &recipientId, bool start);
Json read(const QString &recipientId);
Json like(const QString &recipientId, bool like);

// The plaintext of an image or voice message's envelopes.
QString mediaPayload(const QString &url, const QString &fileKey);

} // namespace cv::chat::frames
