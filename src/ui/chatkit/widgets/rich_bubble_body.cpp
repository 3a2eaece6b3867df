/*
 * Chooses the widget body for a text message by the kind of its content. The time row goes into
 * whichever body is built, and the flag beside the body is true in exactly the two cases that also
 * build the reply quote. An empty result leaves the time row unused and the painting to the
 * bubble.
 */
#include "ui/chatkit/widgets/rich_bubble_body.h"

#include <QGridLayout>

#include "ui/chatkit/widgets/message_content.h"
#include "ui/chatkit/widgets/message_content_type.h"

namespace cv::ui {

RichBubbleBody messageContentBody(const ChatBubbleInput &input, TimeRowWidget *timeRow) {
    const QString &text = input.message.content;
    switch (chat::getMessageContentType(text)) {
    case chat::MessageContentType::text: {
        // Plain text is painted by the bubble; text with links needs them tappable.
        if (chat::extractUrls(text).isEmpty()) return {};
        QWidget *quote =
            input.quote ? new ReplyPreviewWidget(*input.quote, input.accent, nullptr, input.quoteLabel) : nullptr;
        return {chat::textBubbleContent(text, input.accent, timeRow, quote), true};
    }
    case chat::MessageContentType::gif: {
        // The GIF with the time row over its lower right corner.
        auto *box = new QWidget;
        auto *grid = new QGridLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        // Both widgets go into cell 0,0, so the grid lays them over each other instead of side by
        // side. The time row is raised because the later sibling order decides which one shows on
        // top.
        grid->addWidget(new chat::MessageContent(text, input.accent), 0, 0);
        grid->addWidget(timeRow, 0, 0, Qt::AlignRight | Qt::AlignBottom);
        timeRow->raise();
        return {box, false};
    }
    case chat::MessageContentType::preview:
        return {chat::previewBubbleContent(text, input.accent, timeRow), false};
    case chat::MessageContentType::textWithPreview: {
        QWidget *quote =
            input.quote ? new ReplyPreviewWidget(*input.quote, input.accent, nullptr, input.quoteLabel) : nullptr;
        return {chat::textWithPreviewBubbleContent(text, input.accent, timeRow, quote), true};
    }
    }
    return {};
}

} // namespace cv::ui
