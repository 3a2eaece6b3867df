#pragma once
// A message of a Safespace conversation, in the server form (per-device
// envelopes, like ChatMessage) and the decrypted local-store form, with the
// conversions that let the private and Safespace chats show both histories.

#include <QList>
#include <QString>
#include <optional>

#include "domain/models/chat_message.h"
#include "domain/models/message_fields.h"
#include "util/date_time.h"
#include "util/json.h"

namespace cv {

struct SafeSpaceMessage : MessageFields {
    // The server's id; "roulette_" + id for a roulette message shown here; a
    // temporary id for an own message not yet confirmed.
    QString id;
    QString content;
    bool isMine = false;
    DateTime timestamp;
    bool encrypted = false;
    std::optional<QString> ratchetHeader;
    std::optional<QString> senderDeviceId;
    std::optional<QString> partnerUuid;
    // A roulette message shown in the Safespace conversation.
    bool isRouletteHistory = false;
    std::optional<QString> fileKey;

    static SafeSpaceMessage fromJson(const Json &json, const std::optional<QString> &ownDeviceId);
    static SafeSpaceMessage fromJson(const Json &json);
    static SafeSpaceMessage fromStoreJson(const Json &json);
    // The fourteen stored keys; encryption state, header, sender device,
    // partner uuid and the roulette-history flag are not stored.
    Json toStoreJson() const;

    // Same rules as ChatMessage::Changes (a file key given as none clears it).
    struct Changes {
        std::optional<QString> content{};
        std::optional<bool> deletedForAll{};
        std::optional<DateTime> editedAt{};
        std::optional<bool> encrypted{};
        std::optional<std::optional<QString>> fileKey{};
        std::optional<bool> isOneTimeViewed{};
        std::optional<bool> isRead{};
        std::optional<QList<MessageReaction>> reactions{};
    };
    SafeSpaceMessage copyWith(const Changes &changes) const;

    // The chat view: id "safespace_" + id, sender and recipient from `isMine`.
    ChatMessage toChatMessage(const QString &ownIdentityId, const QString &partnerIdentityId) const;
    // A roulette message shown in the Safespace: id "roulette_" + id, never one-time.
    static SafeSpaceMessage fromRouletteChat(const ChatMessage &message, bool isMine);
};

} // namespace cv
