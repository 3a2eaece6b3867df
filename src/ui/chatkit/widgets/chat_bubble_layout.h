#pragma once
// Where everything of one chat bubble goes, computed from the message, the
// chat's style and the list's width. A ChatBubble computes it once and reuses
// it until its message, its width or its body's size changes.

#include <QList>
#include <QRectF>
#include <optional>

#include "domain/models/chat_message.h"
#include "ui/chatkit/widgets/bubble_style.h"
#include "ui/chatkit/widgets/reply_preview_widget.h"
#include "ui/chatkit/widgets/text_block.h"
#include "ui/chatkit/widgets/time_row.h"

namespace cv::ui {

// What a bubble shows of one message.
struct ChatBubbleInput {
    ChatMessage message{};
    bool mine = false;
    QColor accent = Qt::white;
    // The quoted message (the host's resolver, else the message's own copy)
    // and its label ("You", the partner's name, or none).
    std::optional<ReplyPreview> quote{};
    QString quoteLabel{};
    bool selected = false;
};

// True when the two inputs look the same in a bubble (ChatMessage's own
// equality compares ids only).
bool sameBubbleInput(const ChatBubbleInput &a, const ChatBubbleInput &b);

// "You" when the quoted message is the user's own, else the partner's name.
QString quoteLabelFor(const ReplyPreview &quote, const ChatMessage &message, bool mine, const QString &partnerName);

// `rich`: a GIF or link preview body built by the application (see ChatBubbleServices::richBody).
enum class BubbleBody { deleted, encryptedSent, encryptedFailed, voice, image, text, rich };

BubbleBody bubbleBodyFor(const ChatMessage &message, const BubbleStyle &style);

struct BubbleReactionChip {
    QRectF rect;
    TextBlock label;
    bool mine = false;
    bool operator==(const BubbleReactionChip &) const = default;
};

struct BubbleLayout {
    BubbleBody body = BubbleBody::text;
    // The whole row (list width × height) and the bubble's frame inside it.
    QSizeF size;
    QRectF frame;
    bool filled = false;
    bool rimmed = false;
    bool shadow = false;
    // Body: the child widget's place (voice, image) or the text's.
    QRectF bodyRect;
    TextBlock text;
    QString icon{};
    QColor iconColor;
    std::optional<ReplyQuoteLayout> quote{};
    QRectF quoteRect;
    TimeRow time;
    QPointF timeAt;
    // The time row lies over an image instead of under the text.
    bool timeOverBody = false;
    QList<BubbleReactionChip> reactions;
};

// `bodySize` is the size of a voice, image or rich body (ignored for the
// others); `richFramed` is set when a text message has a rich body.
BubbleLayout layoutBubble(const ChatBubbleInput &input, const BubbleStyle &style, double listWidth, QSize bodySize,
                          std::optional<bool> richFramed = std::nullopt);
// The widest a body may be inside a bubble on a list `listWidth` wide.
double bubbleBodyMaxWidth(const BubbleStyle &style, double listWidth, bool framed);

} // namespace cv::ui
