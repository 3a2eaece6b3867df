#pragma once
// The excerpt of a conversation that goes with a report: the newest 20
// readable lines, "Me: ..." or "<partner>: ...".

#include <QList>
#include <QString>
#include <optional>

#include "domain/models/chat_message.h"
#include "domain/models/safe_space_message.h"

namespace cv {

class ReportContext {
public:
    static constexpr int kMaxLines = 20;

    // A message is the user's own when its sender is `ownIdentityId`.
    static std::optional<QString> fromChatMessages(const QList<ChatMessage> &messages, const QString &ownIdentityId,
                                                   const QString &partnerName);
    static std::optional<QString> fromSafespaceMessages(const QList<SafeSpaceMessage> &messages,
                                                        const QString &partnerName);
};

} // namespace cv
