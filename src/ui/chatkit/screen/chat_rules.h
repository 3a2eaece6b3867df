#pragma once
// What one chat allows and does with its messages, given by the screen as
// data: the list and the screen helper are the same for every chat. Every
// callback may be left empty (see each for what that means).

#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/account/report_reason.h"
#include "domain/models/chat_message.h"

namespace cv::ui {

struct ChatRules {
    // Menu permissions. Empty: edit and delete-for-everyone never, reply and
    // react always, retry never.
    std::function<bool(const ChatMessage &)> canEdit{};
    std::function<bool(const ChatMessage &)> canDeleteForEveryone{};
    std::function<bool(const ChatMessage &)> canReply{};
    std::function<bool(const ChatMessage &)> canReact{};
    std::function<bool(const ChatMessage &)> canRetry{};

    // Message actions.
    std::function<void(const ChatMessage &, const QString &emoji)> react{};
    // After the controller's setReply the screen focuses its composer.
    std::function<void(const ChatMessage &)> reply{};
    std::function<void(const ChatMessage &)> edit{};
    std::function<void(const QStringList &ids)> deleteForMe{};
    std::function<void(const QStringList &ids)> deleteForEveryone{};
    std::function<void(const QString &id)> oneTimeViewed{};
    std::function<void(const QString &id)> retry{};

    // Paging, for a jump to a quoted message not loaded yet: while
    // `isLoaded` is false and `canLoadMore` true, `loadMore` (at most 50 times).
    std::function<bool(const QString &id)> isLoaded{};
    std::function<bool()> canLoadMore{};
    std::function<void()> loadMore{};

    // Sends a report; true when it went through. Empty: no report flow.
    std::function<QCoro::Task<bool>(ReportReason, std::optional<QString> details)> report{};
};

} // namespace cv::ui
