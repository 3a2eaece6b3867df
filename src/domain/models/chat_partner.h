#pragma once
// One entry of the chat list: the partner and the newest message.

#include <QString>
#include <functional>
#include <optional>

#include "domain/models/chat_message.h"
#include "domain/models/identity.h"
#include "util/json.h"

namespace cv {

struct ChatPartner {
    Identity partner;
    ChatMessage lastMessage;

    // "partner" and "last_message" (server form) must be objects.
    static ChatPartner fromJson(const Json &json, const std::optional<QString> &ownDeviceId);
    static ChatPartner fromJson(const Json &json);
    // Writes the last message in its local-store form, so an entry read back
    // keeps the message's metadata but not its content.
    Json toJson() const;

    // "ChatPartner(partner: <nickname>)".
    QString toString() const;

    friend bool operator==(const ChatPartner &a, const ChatPartner &b) { return a.partner == b.partner; }
};

size_t qHash(const ChatPartner &entry, size_t seed = 0);

} // namespace cv

template <> struct std::hash<cv::ChatPartner> {
    size_t operator()(const cv::ChatPartner &entry) const { return cv::qHash(entry); }
};
