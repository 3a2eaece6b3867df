/*
 * Turns a conversation's last message and stored preview into the tile's line, ownership and
 * unread state, and spreads one entrance value over the tiles.
 */
#include "ui/chat/list_screen/chat_list_preview.h"

#include <algorithm>

#include "ui/runtime/curves.h"

namespace cv::chat {

namespace {
const QString kLockOnly = QStringLiteral("🔒");
const QString kLockedText = QStringLiteral("🔒 Encrypted message");
} // namespace

TilePreview tilePreview(const ChatMessage &last, const std::optional<QString> &previewText) {
    using Kind = TilePreview::Kind;
    if (last.deletedForAll) return {Kind::deleted, QStringLiteral("Message deleted")};
    if (last.messageType == QLatin1String("VOICE")) return {Kind::voice, QStringLiteral("Voice message")};
    if (last.messageType == QLatin1String("IMAGE")) return {Kind::photo, QStringLiteral("Photo")};
    // Without a preview, the content of an encrypted message is not readable text.
    if (last.encrypted && !previewText) return {Kind::encrypted, {}};
    const QString text = previewText ? *previewText : last.content;
    const QString trimmed = text.trimmed();
    // The controller's placeholder for a failed decryption equals kLockedText, so it ends up as
    // the chip. Trimming serves the test alone; the text is returned untrimmed.
    if (!trimmed.isEmpty() && trimmed != kLockOnly && trimmed != kLockedText) return {Kind::text, text};
    return {Kind::encrypted, {}};
}

bool isOwnMessage(const ChatMessage &last, const std::optional<QString> &myIdentityId) {
    return myIdentityId && last.senderId == *myIdentityId;
}

bool isUnreadForMe(const ChatMessage &last, const std::optional<QString> &myIdentityId) {
    return !last.isRead && myIdentityId && last.recipientId == *myIdentityId;
}

double tileEntranceProgress(double entrance, int index) {
    // Index 2 runs from 0.16 to 0.61, so an entrance of 0.385 gives t = 0.5. From index 7 on the
    // end is capped at 1, which shortens the run.
    const double begin = std::min(0.08 * std::max(index, 0), 0.65);
    const double end = std::min(begin + 0.45, 1.0);
    const double t = std::clamp((entrance - begin) / (end - begin), 0.0, 1.0);
    return std::clamp(ui::curves::easeOutCubic().transform(t), 0.0, 1.0);
}

} // namespace cv::chat
