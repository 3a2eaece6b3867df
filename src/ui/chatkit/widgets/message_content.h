#pragma once
// The body of a text message: plain text with tappable links, one GIF, or a
// link preview card, chosen by getMessageContentType; and the three bubble
// bodies the chats put in their frames (text, standalone preview, text under
// an embedded card).

#include <QColor>
#include <QImage>
#include <QWidget>

#include "ui/chatkit/widgets/link_preview_card.h"
#include "ui/chatkit/widgets/link_text.h"
#include "ui/runtime/animation_controller.h"
#include "util/lifetime_guard.h"

namespace cv::ui::chat {

// A GIF address through the image loader: a 180-pixel box with a spinner
// while loading, the picture covering the width once loaded, the address as
// a link when it fails.
class GifView : public QWidget {
public:
    static constexpr int kLoadingHeight = 180;

    GifView(QString gifUrl, QColor accent, QWidget *parent = nullptr);
    ~GifView() override;

    bool isLoading() const { return _image.isNull() && !_failed; }
    bool failed() const { return _failed; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend struct GifViewLoad;
    void _arrived(const QImage &image);
    void _failedToLoad();

    QString _url;
    QColor _accent;
    QImage _image;
    bool _failed = false;
    AnimationController _fade{200, this};
    AnimationController _spin{1000, this};
    LifetimeGuard _lifetime;
};

class MessageContent : public QWidget {
public:
    MessageContent(const QString &text, const QColor &accent, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return _text; }
    // What is shown: one of the three (the others null).
    LinkText *linkText() const { return _linkText; }
    GifView *gif() const { return _gif; }
    LinkPreviewCard *card() const { return _card; }

private:
    void _rebuild();

    QString _text;
    QColor _accent;
    LinkText *_linkText = nullptr;
    GifView *_gif = nullptr;
    LinkPreviewCard *_card = nullptr;
};

// Reply quote (optional) and 6 px, the text, 3 px, the timestamp row; right-aligned.
QWidget *textBubbleContent(const QString &text, const QColor &accent, QWidget *timestampRow,
                           QWidget *replyQuote = nullptr);
// The standalone card with the timestamp row right-aligned beneath it.
QWidget *previewBubbleContent(const QString &text, const QColor &accent, QWidget *timestampRow);
// At least 240 px wide: reply quote, the embedded card of the first platform
// link, the whole text, the timestamp row.
QWidget *textWithPreviewBubbleContent(const QString &text, const QColor &accent, QWidget *timestampRow,
                                      QWidget *replyQuote = nullptr);

} // namespace cv::ui::chat
