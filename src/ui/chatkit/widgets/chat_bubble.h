#pragma once
// One message of a chat list: the frame, the body (text with its quote,
// voice, image, the deleted and encrypted forms), the time row and the
// reactions. The roulette, Safespace and private chats use this one widget
// with their own BubbleStyle. The layout is computed once and reused until
// the message, the width or the body's size changes; the frame (fill, rim,
// shadow) is kept as a picture with it.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/chatkit/widgets/bubble_style.h"
#include "ui/chatkit/widgets/chat_bubble_layout.h"
#include "ui/chatkit/widgets/chat_media.h"
#include "ui/chatkit/widgets/image_message_bubble.h"
#include "ui/chatkit/widgets/voice_message_bubble.h"

namespace cv::ui {

struct ChatBubbleActions {
    // The receiver opened a one-time image (message id).
    std::function<void(const QString &)> onOneTimeViewed{};
    // "tap to retry" on a failed own message (absent: the tap does nothing).
    std::function<void(const QString &)> onRetry{};
    // A tap on the quote (the quoted message's id).
    std::function<void(const QString &)> onQuoteTap{};
    // A tap on a shown image; unset, the full-screen viewer opens.
    std::function<void(const QImage &)> onOpenImage{};
};

class ChatBubble : public QWidget {
    Q_OBJECT
public:
    using Actions = ChatBubbleActions;

    ChatBubble(BubbleStyle style, ChatBubbleServices services, Actions actions = {}, QWidget *parent = nullptr);

    void setInput(const ChatBubbleInput &input);
    const ChatBubbleInput &input() const { return _input; }
    const BubbleStyle &style() const { return _style; }

    // The layout at `width`, from the cache when nothing changed.
    const BubbleLayout &layoutFor(int width) const;
    // How often the layout was computed (tests and the benchmark watch the cache).
    int layoutCount() const { return _layoutCount; }
    ImageMessageBubble *imageBody() const { return _image; }
    VoiceMessageBubble *voiceBody() const { return _voice; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _invalidate();
    void _syncBody();
    void _placeBody();
    void _openImage(const QImage &shown);
    QSize _bodySize(int listWidth) const;
    void _paintFrame(QPainter &painter, const BubbleLayout &layout);
    QPixmap _framePicture(const BubbleLayout &layout, qreal dpr) const;

    BubbleStyle _style;
    ChatBubbleServices _services;
    Actions _actions;
    ChatBubbleInput _input;
    bool _hasInput = false;
    QPointer<ImageMessageBubble> _image;
    QPointer<VoiceMessageBubble> _voice;
    QPointer<QWidget> _rich;
    bool _richFramed = false;
    // The body widget belongs to this URL; a new one replaces it.
    QString _bodyUrl;
    mutable std::optional<BubbleLayout> _layout;
    mutable int _layoutWidth = -1;
    mutable QSize _layoutBodySize;
    mutable int _layoutCount = 0;
    mutable QPixmap _frame;
};

} // namespace cv::ui
