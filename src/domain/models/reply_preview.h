#pragma once
// The quoted message shown inside a reply.

#include <QString>

#include "util/json.h"

namespace cv {

struct ReplyPreview {
    QString id;
    QString content;
    QString messageType = QStringLiteral("TEXT");
    QString senderId;
    bool encrypted = false;
    bool deleted = false;

    static ReplyPreview fromJson(const Json &json);
    Json toJson() const;

    friend bool operator==(const ReplyPreview &, const ReplyPreview &) = default;
};

} // namespace cv
