#pragma once
// A roulette or private-chat message in its two JSON forms: the server form
// with one encrypted envelope per device (only this device's is kept, still
// encrypted), and the local-store form with the decrypted content and the
// delivery state of the user's own messages.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "domain/models/message_fields.h"
#include "domain/models/send_status.h"
#include "util/date_time.h"
#include "util/json.h"

namespace cv {

struct ChatMessage : MessageFields {
    // The server's id, or a temporary id (creation time in epoch ms) until it comes.
    QString id;
    QString senderId;
    QString recipientId;
    // Ciphertext while `encrypted`; then the text or the media download address.
    QString content;
    DateTime timestamp;
    bool encrypted = false;
    std::optional<QString> ratchetHeader;
    std::optional<QString> senderDeviceId;
    SendStatus sendStatus = SendStatus::sent;
    // Base64 key of the encrypted media file.
    std::optional<QString> fileKey;
    // The chat view of a Safespace message, or sent on the Safespace channel.
    bool isSafespace = false;

    // Server form; picks the envelope of `ownDeviceId`.
    static ChatMessage fromJson(const Json &json, const std::optional<QString> &ownDeviceId);
    // Server form; picks the envelope of the device id DeviceIdSource holds.
    static ChatMessage fromJson(const Json &json);
    // Local-store form.
    static ChatMessage fromStoreJson(const Json &json);
    // Local-store form, keys in the stored order.
    Json toJson() const;

    // Values a copy takes over. Every field left out (or given as none) keeps
    // the original, except `fileKey`: an engaged outer optional holding none
    // clears the key (see clearedFileKey()).
    struct Changes {
        std::optional<QString> content{};
        std::optional<bool> deletedForAll{};
        std::optional<DateTime> editedAt{};
        std::optional<bool> encrypted{};
        std::optional<std::optional<QString>> fileKey{};
        std::optional<bool> isOneTimeViewed{};
        std::optional<bool> isRead{};
        std::optional<QList<MessageReaction>> reactions{};
        std::optional<SendStatus> sendStatus{};
    };
    ChatMessage copyWith(const Changes &changes) const;
    static std::optional<std::optional<QString>> clearedFileKey() { return std::optional<QString>(); }

    // A temporary id reads as an integer greater than 1,000,000,000,000.
    bool isTemporary() const;
    static bool isTemporaryId(const QString &id);

    // "ChatMessage(id: …, from: …, type: …, content: …)". Holds the message
    // text: never log it.
    QString toString() const;

    friend bool operator==(const ChatMessage &a, const ChatMessage &b) {
        return a.id == b.id && a.senderId == b.senderId && a.recipientId == b.recipientId;
    }
};

size_t qHash(const ChatMessage &message, size_t seed = 0);

} // namespace cv

template <> struct std::hash<cv::ChatMessage> {
    size_t operator()(const cv::ChatMessage &message) const { return cv::qHash(message); }
};
