/*
 * Turns Safespace messages into what the shared chat widgets show. conversationRows runs each
 * message through bubbleInputFor and asks dividerAfter where the roulette history ends; the other
 * functions settle the bubble style, the delete question and the header photo. They keep no state,
 * so each result depends only on the arguments.
 */
#include "ui/safespace/chat_screen/safespace_chat_rules.h"

#include "ui/chatkit/screen/chat_texts.h"

namespace cv::safespace {

namespace {
const QString kMe = QStringLiteral("me");
const QString kPartner = QStringLiteral("partner");
} // namespace

ui::BubbleStyle safespaceBubbleStyle() {
    ui::BubbleStyle style = ui::BubbleStyle::safespace();
    style.localTime = true;
    return style;
}

ui::ChatBubbleInput bubbleInputFor(const SafeSpaceMessage &message, const QColor &accent, bool selected) {
    ChatMessage shown;
    // Copies the fields both message types share through MessageFields in one go; the remaining
    // ones are set singly below.
    static_cast<MessageFields &>(shown) = message;
    shown.id = message.id;
    // The two fixed ids only tell the sides apart and are not real user ids.
    shown.senderId = message.isMine ? kMe : kPartner;
    shown.recipientId = message.isMine ? kPartner : kMe;
    shown.content = message.content;
    shown.timestamp = message.timestamp;
    shown.fileKey = message.fileKey;
    // An own voice note not yet echoed plays its local file.
    shown.encrypted = message.encrypted;
    shown.isSafespace = true;
    ui::ChatBubbleInput input;
    input.message = std::move(shown);
    input.mine = message.isMine;
    input.accent = accent;
    input.quote = message.replyTo;
    input.selected = selected;
    return input;
}

bool dividerAfter(const QList<SafeSpaceMessage> &newestFirst, int index) {
    if (index < 0 || index >= newestFirst.size() || !newestFirst[index].isRouletteHistory) return false;
    // Index 0 is the newest message, so index - 1 is the next newer one. With two Safespace
    // messages before two history ones, only index 2 gets the divider; if all are history, index 0
    // does.
    return index == 0 || !newestFirst[index - 1].isRouletteHistory;
}

QList<ui::ChatListRow> conversationRows(const QList<SafeSpaceMessage> &newestFirst, const QColor &accent,
                                        const std::function<ui::ChatListRow(ui::ChatBubbleInput)> &messageRow) {
    QList<ui::ChatListRow> rows;
    rows.reserve(newestFirst.size() + 1);
    // Walks backwards so the rows come out oldest first, with the divider right after the newest
    // history row. An empty list starts at -1 and gives no rows.
    for (int i = int(newestFirst.size()) - 1; i >= 0; --i) {
        rows.append(messageRow(bubbleInputFor(newestFirst[i], accent, false)));
        if (dividerAfter(newestFirst, i))
            rows.append(ui::ChatListRow::divider(QString::fromLatin1(kDividerKey), ui::chat_texts::youMatched()));
    }
    return rows;
}

bool deleteAsksFirst(const SafeSpaceMessage &message, bool canDeleteForEveryone) {
    return !message.isRouletteHistory && canDeleteForEveryone;
}

QString headerPhotoUrl(const Match &match) {
    // The profile picture is used only once no reveal is pending and its address is not empty.
    // Otherwise the match's own partner image is taken, or an empty string if there is none.
    if (!match.revealPending && match.profile && match.profile->imageUrl && !match.profile->imageUrl->isEmpty())
        return *match.profile->imageUrl;
    return match.partnerImageUrl.value_or(QString());
}

} // namespace cv::safespace
