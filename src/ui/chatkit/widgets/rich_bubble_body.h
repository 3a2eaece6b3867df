#pragma once
// The rich bodies of text messages from the message content kit: a GIF alone
// (time row laid over it), a link preview alone, or text under an embedded
// preview card (with the reply quote), text with tappable links. Text without
// links gives no widget: the bubble paints it itself. Hand it to ChatBubbleServices::richBody.

#include "ui/chatkit/widgets/chat_bubble_layout.h"
#include "ui/chatkit/widgets/chat_media.h"

namespace cv::ui {

RichBubbleBody messageContentBody(const ChatBubbleInput &input, TimeRowWidget *timeRow);

} // namespace cv::ui
