/*
 * Each factory starts from the defaults in BubbleStyle and overrides only what its chat changes,
 * so editing a default reaches every style that leaves it alone. For example, the private style
 * keeps the 0.76 width share while roulette sets 0.74.
 */
#include "ui/chatkit/widgets/bubble_style.h"

#include "ui/runtime/geometry.h"

namespace cv::ui {

BubbleStyle BubbleStyle::roulette() {
    BubbleStyle style;
    style.name = QStringLiteral("roulette");
    style.cornerRadius = 18;
    style.maxWidthFraction = 0.74;
    style.partnerFill = whiteAt(0.08);
    style.partnerRim = whiteAt(0.08);
    style.voiceFilled = true;
    style.reactionHang = 14;
    // An unset imageAccent makes ChatBubble use the chat's own accent for images.
    style.imageAccent = argb(0xFF7C4DFF);
    return style;
}

BubbleStyle BubbleStyle::safespace() {
    BubbleStyle style;
    style.name = QStringLiteral("safespace");
    style.ownFillFrom = 0.22;
    style.ownFillTo = 0.08;
    style.ownRimRead = 0.32;
    style.ownRimUnread = 0.12;
    style.partnerFill = argb(0xFF09090F);
    style.partnerRim = whiteAt(0.07);
    return style;
}

BubbleStyle BubbleStyle::privateChat() {
    BubbleStyle style;
    style.name = QStringLiteral("private");
    style.partnerFill = whiteAt(0.08);
    style.partnerRim = whiteAt(0.08);
    style.encryptedPlaceholders = true;
    style.sendStatus = true;
    return style;
}

} // namespace cv::ui
