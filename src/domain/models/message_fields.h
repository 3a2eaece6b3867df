#pragma once
// The fields that chat and Safespace messages share, with the keys they have
// in both their server and store forms, read once with the same defaults and
// types. Both records derive from it.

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
    // "TEXT", "IMAGE" or "VOICE".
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

// `copy` with the changes both records' Changes offer (the same member names
// on both sides: every one left out keeps the original, and an engaged
// `fileKey` holding none clears the key); each record applies its own after.
template <typename Record, typename Changes> Record withSharedChanges(Record copy, const Changes &changes) {
    if (changes.content) copy.content = *changes.content;
    if (changes.deletedForAll) copy.deletedForAll = *changes.deletedForAll;
    if (changes.editedAt) copy.editedAt = changes.editedAt;
    if (changes.encrypted) copy.encrypted = *changes.encrypted;
    if (changes.fileKey) copy.fileKey = *changes.fileKey;
    if (changes.isOneTimeViewed) copy.isOneTimeViewed = *changes.isOneTimeViewed;
    if (changes.isRead) copy.isRead = *changes.isRead;
    if (changes.reactions) copy.reactions = *changes.reactions;
    return copy;
}

} // namespace cv
