#pragma once
// How one chat's bubbles look. The roulette, Safespace and private chats show
// the same bubble and differ only in these values, so one ChatBubble serves
// all three, each with its own style record.

#include <QColor>
#include <QString>
#include <optional>

namespace cv::ui {

struct BubbleStyle {
    QString name;
    // Corners; the bottom corner on the sender's side takes the small radius.
    double cornerRadius = 20;
    double senderCornerRadius = 4;
    // Share of the list's width a bubble may take, and the absolute cap.
    double maxWidthFraction = 0.76;
    double maxWidth = 500;
    // Own text bubbles: a gradient of the accent (top left to bottom right),
    // a soft accent shadow and a rim whose opacity tells read from unread.
    double ownFillFrom = 0.24;
    double ownFillTo = 0.10;
    double ownRimRead = 0.34;
    double ownRimUnread = 0.13;
    // The partner's text bubbles.
    QColor partnerFill;
    QColor partnerRim;
    double rimWidth = 0.7;
    // Voice bubbles: filled like text (roulette) or rim only.
    bool voiceFilled = false;
    // Reactions hang this far below the bubble's lower edge, inset from its
    // sender's side; the row then keeps `spaceBelowWithReactions` under it.
    double reactionHang = 16;
    double reactionInset = 6;
    double spaceBelow = 5;
    double spaceBelowWithReactions = 22;
    // Images take this accent instead of the chat's (the roulette's violet).
    std::optional<QColor> imageAccent;
    // "🔒" and the undecryptable marker show as the encrypted bubble.
    bool encryptedPlaceholders = false;
    // Own messages show "sending" and "tap to retry" besides the ticks.
    bool sendStatus = false;
    // Times are shown in the local zone (else as the timestamp holds them);
    // every chat shows local time.
    bool localTime = true;

    bool operator==(const BubbleStyle &) const = default;

    static BubbleStyle roulette();
    static BubbleStyle safespace();
    static BubbleStyle privateChat();
};

} // namespace cv::ui
