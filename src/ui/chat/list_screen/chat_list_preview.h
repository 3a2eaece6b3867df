#pragma once
// What a chat list tile derives from its conversation: whose the last
// message is, whether it waits to be read, what the second line shows, and
// the tile's share of the staggered entrance.

#include <QString>
#include <optional>

#include "domain/models/chat_message.h"

namespace cv::chat {

struct TilePreview {
    enum class Kind { deleted, voice, photo, text, encrypted };
    Kind kind = Kind::encrypted;
    // The line shown (empty for the encrypted chip).
    QString text;
    bool operator==(const TilePreview &) const = default;
};

// First match wins: deleted, voice, photo, a readable text (the stored
// preview before the message's own content), else the encrypted chip.
TilePreview tilePreview(const ChatMessage &last, const std::optional<QString> &previewText);

bool isOwnMessage(const ChatMessage &last, const std::optional<QString> &myIdentityId);
bool isUnreadForMe(const ChatMessage &last, const std::optional<QString> &myIdentityId);

// The tile's entrance progress (0..1) at the screen's entrance value: later
// tiles start later, the tenth and all after it at 65 % of the run.
double tileEntranceProgress(double entrance, int index);

} // namespace cv::chat
