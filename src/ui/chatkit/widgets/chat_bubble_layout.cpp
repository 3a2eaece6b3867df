/*
 * Places one bubble in a single pass: it picks the body form, measures the content, adds the
 * padding to get the frame, puts the frame on its side of the list and then hangs the body, quote,
 * time row and reaction chips on that frame. The first switch in layoutBubble() sizes the content
 * and the second places it, so both must use the same paddings. No state is kept between calls.
 * Voice, image and rich bodies are measured by the caller beforehand, within the limit that
 * bubbleBodyMaxWidth() gives.
 */
#include "ui/chatkit/widgets/chat_bubble_layout.h"

#include "ui/chatkit/widgets/chat_icons.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "util/chat_markers.h"

namespace cv::ui {

namespace {
constexpr double kSide = 12; // the row's margin to the list's edges
constexpr double kPadX = 12; // text inside the frame
constexpr double kPadY = 8;
constexpr double kBodyPad = 8; // around a voice body
constexpr double kQuoteGap = 6;
constexpr double kTimeGap = 4;
// The text's width limit, the line's width and the text's left edge all count this plus a gap of
// 6, so the three change together.
constexpr double kIcon = 15;
constexpr double kChipHeight = 20;
constexpr double kChipGap = 4;

TextStyle bodyStyle() { return TextStyle{Fonts::text(14), whiteAt(0.92), 0, 1.35}; }
} // namespace

// A field that a bubble shows has to be in this list: two inputs that differ only in a field left
// out compare as equal. Reactions and the quote are compared by value, and the selection counts
// although layoutBubble() does not read it.
bool sameBubbleInput(const ChatBubbleInput &a, const ChatBubbleInput &b) {
    const ChatMessage &x = a.message, &y = b.message;
    return x.id == y.id && x.senderId == y.senderId && x.content == y.content && x.messageType == y.messageType &&
           x.timestamp == y.timestamp && x.isRead == y.isRead && x.sendStatus == y.sendStatus &&
           x.deletedForAll == y.deletedForAll && x.editedAt == y.editedAt && x.reactions == y.reactions &&
           x.isOneTime == y.isOneTime && x.isOneTimeViewed == y.isOneTimeViewed && x.encrypted == y.encrypted &&
           x.fileKey == y.fileKey && x.replyTo == y.replyTo && x.replyToId == y.replyToId && a.mine == b.mine &&
           a.accent == b.accent && a.quote == b.quote && a.quoteLabel == b.quoteLabel && a.selected == b.selected;
}

// Works for a chat of two, where the sender ids are only compared with each other and `mine` tells
// which side wrote the message. Partner's message, quote from another sender: the quote must be
// the user's, so "You". Partner's message quoting the partner: the partner's name.
QString quoteLabelFor(const ReplyPreview &quote, const ChatMessage &message, bool mine, const QString &partnerName) {
    const bool sameSender = quote.senderId == message.senderId;
    return (sameSender && mine) || (!sameSender && !mine) ? QStringLiteral("You") : partnerName;
}

BubbleBody bubbleBodyFor(const ChatMessage &message, const BubbleStyle &style) {
    // The order matters. Deletion wins over the type, so a deleted voice note shows the deleted
    // form and not a player.
    if (message.deletedForAll) return BubbleBody::deleted;
    // Checked before the type, so a voice or image message with this marker as content gets the
    // placeholder too. In a style without placeholders the marker falls through and is handled by
    // type like other content.
    if (style.encryptedPlaceholders && message.content == ChatMarkers::kOwnUndecryptable)
        return BubbleBody::encryptedSent;
    if (style.encryptedPlaceholders && message.content == ChatMarkers::kPartnerUndecryptable)
        return BubbleBody::encryptedFailed;
    if (message.messageType == QStringLiteral("VOICE")) return BubbleBody::voice;
    if (message.messageType == QStringLiteral("IMAGE")) return BubbleBody::image;
    // An unknown type ends up here and is shown as text. The rich form is never returned;
    // layoutBubble() picks it.
    return BubbleBody::text;
}

double bubbleBodyMaxWidth(const BubbleStyle &style, double listWidth, bool framed) {
    // With maxWidth 280 and maxWidthFraction 0.75, a list of 400 gives min(280, 300) = 280, or 256
    // inside a frame. A list of 100 gives 75, which the floor lifts to 80.
    const double maxFrame = std::max(80.0, std::min(style.maxWidth, listWidth * style.maxWidthFraction));
    return framed ? maxFrame - 2 * kPadX : maxFrame;
}

BubbleLayout layoutBubble(const ChatBubbleInput &input, const BubbleStyle &style, double listWidth, QSize bodySize,
                          std::optional<bool> richFramed) {
    const ChatMessage &m = input.message;
    BubbleLayout layout;
    layout.body = bubbleBodyFor(m, style);
    // Only a text body turns rich, so a deleted or undecryptable message keeps its own form even
    // when richFramed is set. From here on a rich body implies that richFramed holds a value,
    // which the dereferences below rely on.
    if (layout.body == BubbleBody::text && richFramed) layout.body = BubbleBody::rich;
    // The same formula as in bubbleBodyMaxWidth(); if the two drift apart, a body made to that
    // limit no longer fits the limit used here.
    const double maxFrame = std::max(80.0, std::min(style.maxWidth, listWidth * style.maxWidthFraction));
    const double maxInner = maxFrame - 2 * kPadX;
    // Measured before the body because its width is the least width of a text or placeholder
    // bubble.
    layout.time = layoutTimeRow(m, input.mine, style, input.accent);

    QSizeF inner; // the frame's content size
    switch (layout.body) {
    case BubbleBody::image:
        layout.timeOverBody = true;
        // No padding: the frame is exactly the image.
        inner = QSizeF(bodySize);
        break;
    case BubbleBody::voice:
        inner = QSizeF(bodySize) + QSizeF(2 * kBodyPad, 2 * kBodyPad);
        break;
    case BubbleBody::rich:
        inner = QSizeF(bodySize) + (*richFramed ? QSizeF(2 * kPadX, 2 * kPadY) : QSizeF(0, 0));
        break;
    case BubbleBody::deleted:
    case BubbleBody::encryptedSent:
    case BubbleBody::encryptedFailed: {
        // This starting style is the one of a failed decryption. The sent form changes only its
        // colour, the deleted form replaces it whole.
        TextStyle style13{Fonts::text(13, QFont::Medium), whiteAt(0.45)};
        if (layout.body == BubbleBody::deleted) {
            style13 = TextStyle{Fonts::text(13), whiteAt(0.40)};
            style13.font.setItalic(true);
            layout.icon = chat_icons::block;
            layout.iconColor = whiteAt(0.40);
            layout.text = layoutText(QStringLiteral("This message was deleted"), style13, maxInner - kIcon - 6, false);
        } else if (layout.body == BubbleBody::encryptedSent) {
            style13.color = withOpacity(input.accent, 0.70);
            layout.icon = chat_icons::lock;
            layout.iconColor = withOpacity(input.accent, 0.75);
            layout.text = layoutText(QStringLiteral("Encrypted message"), style13, maxInner - kIcon - 6, false);
        } else {
            layout.icon = chat_icons::lockOpen;
            layout.iconColor = whiteAt(0.45);
            layout.text = layoutText(QStringLiteral("Decryption failed"), style13, maxInner - kIcon - 6, false);
        }
        // A text 150 wide gives a line of 15 + 6 + 150 = 171; with the padding of 12 on both sides
        // the frame is 195 wide.
        const double lineWidth = kIcon + 6 + layout.text.size.width();
        inner = QSizeF(std::max(lineWidth, layout.time.size.width()),
                       layout.text.size.height() + kTimeGap + layout.time.size.height());
        inner += QSizeF(2 * kPadX, 2 * kPadY);
        break;
    }
    case BubbleBody::text: {
        layout.text = layoutText(m.content, bodyStyle(), maxInner, true);
        double width = std::max(layout.text.size.width(), layout.time.size.width());
        double height = layout.text.size.height() + kTimeGap + layout.time.size.height();
        if (input.quote) {
            // The quote takes the bubble's width, at least what it needs.
            const ReplyQuoteLayout natural = layoutReplyQuote(*input.quote, input.quoteLabel, maxInner, false);
            // The first pass only measures the quote, the second lays it out at the final width.
            // With text 90, time 60 and a natural quote of 150 the bubble grows to 150; a long
            // quote stops at maxInner.
            width = std::max(width, std::min(maxInner, natural.size.width()));
            layout.quote = layoutReplyQuote(*input.quote, input.quoteLabel, width, false);
            height += layout.quote->size.height() + kQuoteGap;
        }
        // Rounded up so that the content box is never narrower or lower than what was measured:
        // 90.3 becomes 91, plus 24 makes 115.
        inner = QSizeF(std::ceil(width) + 2 * kPadX, std::ceil(height) + 2 * kPadY);
        break;
    }
    }

    // Frame: right-aligned for own messages.
    const double frameWidth = inner.width();
    // In a list of 400 an own frame of 200 starts at 188 and ends 12 before the edge.
    const double x = input.mine ? listWidth - kSide - frameWidth : kSide;
    layout.frame = QRectF(x, 0, frameWidth, inner.height());
    // *richFramed is read only when the body is rich; for the other forms it may be empty.
    const bool textLike = layout.body != BubbleBody::image && layout.body != BubbleBody::voice &&
                          (layout.body != BubbleBody::rich || *richFramed);
    // A voice body in a style without voiceFilled still gets its rim, but no fill and therefore no
    // shadow.
    layout.filled = textLike || (layout.body == BubbleBody::voice && style.voiceFilled);
    layout.rimmed = layout.body != BubbleBody::image && (layout.body != BubbleBody::rich || *richFramed);
    layout.shadow = input.mine && layout.filled;

    // Takes off the padding that the sizing switch added; meaningful only for the forms that were
    // padded with kPadX and kPadY.
    const QRectF content = layout.frame.adjusted(kPadX, kPadY, -kPadX, -kPadY);
    switch (layout.body) {
    case BubbleBody::image:
        layout.bodyRect = layout.frame;
        layout.timeAt = QPointF(layout.frame.right() - 8 - layout.time.size.width(),
                                layout.frame.bottom() - 6 - layout.time.size.height());
        break;
    case BubbleBody::voice:
        layout.bodyRect = QRectF(layout.frame.topLeft() + QPointF(kBodyPad, kBodyPad), QSizeF(bodySize));
        break;
    case BubbleBody::rich:
        layout.bodyRect = *richFramed ? QRectF(content.topLeft(), QSizeF(bodySize)) : layout.frame;
        layout.timeOverBody = true; // the body holds its own time row
        break;
    case BubbleBody::text: {
        double y = content.top();
        if (layout.quote) {
            layout.quoteRect = QRectF(content.left(), y, content.width(), layout.quote->size.height());
            y += layout.quote->size.height() + kQuoteGap;
        }
        layout.bodyRect = QRectF(QPointF(content.left(), y), layout.text.size);
        // The height already includes the gap and the time row, so aligning to the bottom right
        // leaves kTimeGap under the text.
        layout.timeAt =
            QPointF(content.right() - layout.time.size.width(), content.bottom() - layout.time.size.height());
        break;
    }
    default:
        layout.bodyRect = QRectF(QPointF(content.left() + kIcon + 6, content.top()), layout.text.size);
        layout.timeAt =
            QPointF(content.right() - layout.time.size.width(), content.bottom() - layout.time.size.height());
        break;
    }

    // Reactions hang below the frame on the sender's side.
    double below = style.spaceBelow;
    if (!m.reactions.isEmpty()) {
        below = style.spaceBelowWithReactions;
        // With a reactionHang of 12, a chip of 20 covers the frame's last 8 and hangs 12 below it.
        const double top = layout.frame.bottom() + style.reactionHang - kChipHeight;
        QList<BubbleReactionChip> chips;
        double rowWidth = 0;
        for (const MessageReaction &reaction : m.reactions) {
            // A single reaction shows the emoji alone; from two on the count follows it.
            const QString label =
                reaction.count > 1 ? reaction.emoji + QStringLiteral(" %1").arg(reaction.count) : reaction.emoji;
            BubbleReactionChip chip;
            chip.mine = reaction.isMine;
            chip.label = layoutText(label, TextStyle{Fonts::text(11), whiteAt(0.85)}, 120, false);
            // The chips start at x = 0, since an own message's row is right-aligned and its start
            // is known only once all widths are summed. Widths 30, 30 and 40 give 100 + 2 * 4 =
            // 108.
            chip.rect = QRectF(0, top, chip.label.size.width() + 14, kChipHeight);
            rowWidth += chip.rect.width() + (chips.isEmpty() ? 0 : kChipGap);
            chips << chip;
        }
        double cx = input.mine ? layout.frame.right() - style.reactionInset - rowWidth
                               : layout.frame.left() + style.reactionInset;
        for (BubbleReactionChip &chip : chips) {
            chip.rect.moveLeft(cx);
            cx += chip.rect.width() + kChipGap;
        }
        layout.reactions = chips;
    }
    // The row spans the whole list, and its height is rounded up to a whole pixel.
    layout.size = QSizeF(listWidth, std::ceil(layout.frame.bottom() + below));
    return layout;
}

} // namespace cv::ui
