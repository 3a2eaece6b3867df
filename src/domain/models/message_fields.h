#pragma once
// The keys that chat and Safespace messages share in both their server and
// store forms, read once with the same defaults and types.

#include <QList>
#include <QString>
#include <optional>

#include "domain/models/message_reaction.h"
#include "domain/models/reply_preview.h"
#include "util/date_time.h"
#include "util/json.h"

namespace cv {

struct MessageFields {
    bool isRead = false;
    QString messageType = QStringLiteral("TEXT");
    std::optional<QString> replyToId;
    std::optional<ReplyPreview> replyTo;
    bool isOneTime = false;
    bool isOneTimeViewed = false;
    QList<MessageReaction> reactions;
    std::optional<DateTime> editedAt;
    bool deletedForAll = false;

    // "is_read", "message_type", "reply_to_id", "reply_to", "is_one_time",
    // "is_one_time_viewed", "reactions", "edited_at", "deleted_for_all".
    static MessageFields read(const Json &json);
};

} // namespace cv
