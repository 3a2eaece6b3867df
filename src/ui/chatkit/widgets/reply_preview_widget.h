#pragma once
// The quoted message of a reply: above the composer while a reply is being
// written (with a cancel button) and inside a bubble that answers another
// message (with the quoted sender's label). Laid out once and painted, so a
// bubble holds it in its cached layout.

#include <QPainter>
#include <QWidget>
#include <functional>

#include "domain/models/reply_preview.h"
#include "ui/chatkit/widgets/text_block.h"

namespace cv::ui {

struct ReplyQuoteLayout {
    TextBlock label;
    QString icon;
    TextBlock content;
    bool withCancel = false;
    QSizeF size;
    bool operator==(const ReplyQuoteLayout &) const = default;
};

// The text a quote shows: deletion first, then voice and image, else the
// content cut to 80 characters and "…".
QString replyQuoteText(const ReplyPreview &preview);
ReplyQuoteLayout layoutReplyQuote(const ReplyPreview &preview, const QString &label, double width, bool withCancel);
void paintReplyQuote(QPainter &painter, const ReplyQuoteLayout &layout, QPointF topLeft, double width,
                     const QColor &accent);

class ReplyPreviewWidget : public QWidget {
    Q_OBJECT
public:
    ReplyPreviewWidget(ReplyPreview preview, QColor accent, std::function<void()> onCancel = nullptr,
                       QString label = {}, QWidget *parent = nullptr);
    const ReplyPreview &preview() const { return _preview; }
    ReplyQuoteLayout layoutFor(int width) const;
    // Where a click cancels the reply (empty without a cancel action).
    QRectF cancelRect() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ReplyPreview _preview;
    QColor _accent;
    std::function<void()> _onCancel;
    QString _label;
};

} // namespace cv::ui
