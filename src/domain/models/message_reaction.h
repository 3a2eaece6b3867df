#pragma once
// One emoji reaction on a message with the number of people who gave it.

#include <QList>
#include <QString>

#include "util/json.h"

namespace cv {

struct MessageReaction {
    QString emoji;
    qint64 count = 1;
    // The user is among the reactors.
    bool isMine = false;

    // "emoji" is required; "count" defaults to 1.
    static MessageReaction fromJson(const Json &json);
    Json toJson() const;
    // Null gives an empty list; of a list, the objects are read in order and
    // other items skipped; any other value fails.
    static QList<MessageReaction> listFromJson(const Json &json);
    static Json listToJson(const QList<MessageReaction> &reactions);

    friend bool operator==(const MessageReaction &, const MessageReaction &) = default;
};

} // namespace cv
