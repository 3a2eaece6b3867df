/*
 * Shortens, lays out and paints the quoted message of a reply. Layout and painting are separate
 * steps that share the constants below: the first fits the texts into a width and records the
 * size, the second places them again from that record. The widget lays out afresh for each height
 * query and each paint, and whether it has a cancel action decides if room for the cross is kept.
 */
#include "ui/chatkit/widgets/reply_preview_widget.h"

#include <QMouseEvent>
#include <QPainterPath>

#include "ui/chatkit/widgets/chat_icons.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {
// Layout, painting and the cancel rectangle all use these measures, so a change here moves them
// together.
constexpr double kBar = 3;
constexpr double kPadX = 10;
constexpr double kPadY = 6;
constexpr double kIcon = 14;
constexpr double kCancel = 16;
constexpr double kCancelArea = 28;
// Empty strip below the block, added to the height only when there is a cancel button.
constexpr double kCancelMargin = 4;
constexpr int kMaxQuoteChars = 80;

// The first `count` characters, never splitting a surrogate pair.
QString firstCharacters(const QString &text, int count, bool *cut) {
    // Counts UTF-16 units, while `characters` counts whole code points: 80 emoji stored as
    // surrogate pairs take 160 units and still fit a limit of 80.
    int units = 0;
    int characters = 0;
    while (units < text.size() && characters < count) {
        // A high surrogate at the very end has no partner and counts as one unit, so `units` never
        // passes the text's end.
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
        ++characters;
    }
    *cut = units < text.size();
    return text.left(units);
}
} // namespace

QString replyQuoteText(const ReplyPreview &preview) {
    if (preview.deleted) return QStringLiteral("Message deleted");
    if (preview.messageType == QStringLiteral("VOICE")) return QStringLiteral("Voice message");
    if (preview.messageType == QStringLiteral("IMAGE")) return QStringLiteral("Photo");
    bool cut = false;
    const QString head = firstCharacters(preview.content, kMaxQuoteChars, &cut);
    return cut ? head + QStringLiteral("…") : head;
}

ReplyQuoteLayout layoutReplyQuote(const ReplyPreview &preview, const QString &label, double width, bool withCancel) {
    ReplyQuoteLayout layout;
    layout.withCancel = withCancel;
    // A width of 300 with a cancel button leaves 300 - 3 - 20 - 28 = 249 for the text. The floor
    // of 20 keeps the text width positive in a very narrow place.
    const double inner = std::max(20.0, width - kBar - 2 * kPadX - (withCancel ? kCancelArea : 0));
    if (!label.isEmpty())
        layout.label = layoutText(label, TextStyle{Fonts::text(12, QFont::DemiBold), Qt::white}, inner, false);
    const QString text = replyQuoteText(preview);
    // These quotes show a fixed phrase beside an icon, so their text gives up 18 pixels for the
    // icon and its gap: 249 becomes 231.
    const bool special = preview.deleted || preview.messageType == QStringLiteral("VOICE") ||
                         preview.messageType == QStringLiteral("IMAGE");
    if (preview.deleted)
        layout.icon = chat_icons::noEntry;
    else if (preview.messageType == QStringLiteral("VOICE"))
        layout.icon = chat_icons::mic;
    else if (preview.messageType == QStringLiteral("IMAGE"))
        layout.icon = chat_icons::image;
    TextStyle style{Fonts::text(12), whiteAt(preview.deleted ? 0.40 : 0.60)};
    style.font.setItalic(preview.deleted);
    layout.content =
        special ? layoutText(text, style, inner - kIcon - 4, false) : layoutText(text, style, inner, true, 2);
    double contentWidth = layout.content.size.width() + (layout.icon.isEmpty() ? 0 : kIcon + 4);
    double height = layout.content.size.height();
    // The label stands above the content, so the wider of the two sets the width while the heights
    // add up with a gap of 2.
    if (!layout.label.lines.isEmpty()) {
        contentWidth = std::max(contentWidth, layout.label.size.width());
        height += layout.label.size.height() + 2;
    }
    // This is the size the quote needs, which can be narrower than `width`. Rounding up keeps
    // fractions from being cut off. A label and a content of 15 each give 15 + 15 + 2 + 12 = 44,
    // or 48 with the cancel margin.
    layout.size = QSizeF(std::ceil(kBar + 2 * kPadX + contentWidth + (withCancel ? kCancelArea : 0)),
                         std::ceil(height + 2 * kPadY + (withCancel ? kCancelMargin : 0)));
    return layout;
}

// The box takes its width from `width` and only its height from the layout, so a quote can be
// painted wider than its text needs.
void paintReplyQuote(QPainter &painter, const ReplyQuoteLayout &layout, QPointF topLeft, double width,
                     const QColor &accent) {
    const double blockHeight = layout.size.height() - (layout.withCancel ? kCancelMargin : 0);
    const QRectF box(topLeft, QSizeF(width, blockHeight));
    // Square left corners against the bar, rounded right ones.
    QPainterPath path;
    path.moveTo(box.topLeft());
    path.lineTo(box.right() - 8, box.top());
    path.quadTo(box.topRight(), QPointF(box.right(), box.top() + 8));
    path.lineTo(box.right(), box.bottom() - 8);
    path.quadTo(box.bottomRight(), QPointF(box.right() - 8, box.bottom()));
    path.lineTo(box.bottomLeft());
    path.closeSubpath();
    painter.fillPath(path, withOpacity(accent, 0.08));
    painter.fillRect(QRectF(box.topLeft(), QSizeF(kBar, box.height())), accent);
    double x = box.left() + kBar + kPadX;
    double y = box.top() + kPadY;
    if (!layout.label.lines.isEmpty()) {
        // The label is laid out in white and gets the accent on a copy, so the stored layout
        // doesn't depend on the colour.
        TextBlock label = layout.label;
        label.style.color = accent;
        paintTextBlock(painter, label, QPointF(x, y));
        y += label.size.height() + 2;
    }
    if (!layout.icon.isEmpty()) {
        QPainterCanvas canvas(painter);
        // Placed by the height of one line, not of the whole content block.
        canvas.drawText(QPointF(x + kIcon / 2, y + layout.content.lineHeight / 2), layout.icon, Fonts::icons(kIcon),
                        layout.content.style.color);
        x += kIcon + 4;
    }
    paintTextBlock(painter, layout.content, QPointF(x, y));
    if (layout.withCancel) {
        QPainterCanvas canvas(painter);
        canvas.drawText(QPointF(box.right() - kCancelArea / 2, box.center().y()), chat_icons::close,
                        Fonts::icons(kCancel), whiteAt(0.40));
    }
}

ReplyPreviewWidget::ReplyPreviewWidget(ReplyPreview preview, QColor accent, std::function<void()> onCancel,
                                       QString label, QWidget *parent)
    : QWidget(parent), _preview(std::move(preview)), _accent(accent), _onCancel(std::move(onCancel)),
      _label(std::move(label)) {
    // The height follows from the width alone, so a layout must not stretch the widget vertically.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ReplyQuoteLayout ReplyPreviewWidget::layoutFor(int width) const {
    return layoutReplyQuote(_preview, _label, width, bool(_onCancel));
}

// The height was already rounded up to a whole number, so the cast loses nothing.
int ReplyPreviewWidget::heightForWidth(int width) const { return int(layoutFor(width).size.height()); }

QSize ReplyPreviewWidget::sizeHint() const {
    // At least 200 wide, so that a widget still very narrow doesn't ask for the height of a
    // squeezed quote.
    const int width = std::max(200, this->width());
    return QSize(width, heightForWidth(width));
}

QRectF ReplyPreviewWidget::cancelRect() const {
    if (!_onCancel) return {};
    const double blockHeight = height() - kCancelMargin;
    // Covers the strip in which paintReplyQuote centres the cross: in a widget 300 wide it runs
    // from 272 to 300, with the cross at 286. The margin below the block doesn't count as a hit.
    return QRectF(width() - kCancelArea, 0, kCancelArea, blockHeight);
}

void ReplyPreviewWidget::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintReplyQuote(painter, layoutFor(width()), QPointF(0, 0), width(), _accent);
}

void ReplyPreviewWidget::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && _onCancel && cancelRect().contains(event->position())) _onCancel();
}

} // namespace cv::ui
