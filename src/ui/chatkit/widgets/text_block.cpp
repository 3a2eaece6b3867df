/*
 * Breaks text into lines, keeps the result in the shared cache and paints it from shaped lines.
 * layoutText answers from the cache or measures with a temporary StyledText. paintTextBlock shapes
 * the lines at the first paint, and copies of a block hold the same ShapedLines, so the work done
 * for one serves the others.
 */
#include "ui/chatkit/widgets/text_block.h"

#include <QFontMetricsF>
#include <cmath>

#include "ui/chatkit/widgets/text_layout_cache.h"

namespace cv::ui {

namespace {
TextBlock measureText(const QString &text, const TextStyle &style, double maxWidth, bool wrap, int maxLines) {
    StyledText measure(text, style);
    measure.setWordWrap(wrap);
    measure.setMaxLines(maxLines);
    TextBlock block;
    block.style = style;
    // The width is floored but never below one pixel: 80.9 asks for 80, and 0.6 asks for 1.
    block.lines = measure.lines(std::max(1, int(std::floor(maxWidth))));
    block.lineHeight = measure.lineHeightPx();
    const QFontMetricsF metrics(measure.effectiveFont());
    double widest = 0;
    for (const QString &line : block.lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Rounded up, then capped: a widest line of 41.2 gives 42 under a limit of 200, but 41.5 under
    // a limit of 41.5.
    block.size = QSizeF(std::min(std::ceil(widest), maxWidth), block.lines.size() * block.lineHeight);
    // Made before the block is cached, so the cached copy and the caller's point to the same
    // holder. Made later, each copy would shape its lines again.
    block.shaped = std::make_shared<ShapedLines>();
    return block;
}
} // namespace

TextBlock layoutText(const QString &text, const TextStyle &style, double maxWidth, bool wrap, int maxLines) {
    const TextLayoutKey key{.text = text,
                            .font = style.font,
                            .letterSpacing = style.letterSpacing,
                            .lineHeight = style.lineHeight,
                            .maxWidth = maxWidth,
                            .wrap = wrap,
                            .maxLines = maxLines};
    TextLayoutCache &cache = TextLayoutCache::shared();
    // find() returns a copy, so recolouring it leaves the cached block as it was.
    if (std::optional<TextBlock> known = cache.find(key)) {
        // The colour is not part of the layout: the caller's applies.
        known->style.color = style.color;
        return *known;
    }
    TextBlock block = measureText(text, style, maxWidth, wrap, maxLines);
    cache.insert(key, block);
    return block;
}

void paintTextBlock(QPainter &painter, const TextBlock &block, QPointF topLeft, Qt::Alignment alignment, double width) {
    if (block.lines.isEmpty()) return;
    QFont font = block.style.font;
    if (block.style.letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, block.style.letterSpacing);
    // A block that did not come from layoutText may have no holder yet; the member is mutable, so
    // even a const block can receive one.
    if (!block.shaped) block.shaped = std::make_shared<ShapedLines>();
    if (!block.shaped->ready) {
        // Shaping is the costly part of drawing text; a block keeps its lines shaped.
        QList<QStaticText> shaped;
        shaped.reserve(block.lines.size());
        for (const QString &line : block.lines) {
            QStaticText text(line);
            text.setTextFormat(Qt::PlainText);
            text.setPerformanceHint(QStaticText::AggressiveCaching);
            // Prepared with the font the painter gets below, letter spacing included; a different
            // font would make Qt lay the text out again while drawing.
            text.prepare(QTransform(), font);
            shaped << text;
        }
        block.shaped->lines = std::move(shaped);
        block.shaped->ready = true;
    }
    painter.setFont(font);
    painter.setPen(block.style.color);
    const double w = width < 0 ? block.size.width() : width;
    // A line height of 20 with a font height of 14 moves each line down by 3.
    const double ascentBox = QFontMetricsF(font).height();
    double y = topLeft.y();
    for (const QStaticText &line : block.shaped->lines) {
        double x = topLeft.x();
        const double lineWidth = line.size().width();
        // In a width of 100, a line of 60 moves right by 20 when centred and by 40 when right
        // aligned.
        if (alignment & Qt::AlignHCenter)
            x += (w - lineWidth) / 2;
        else if (alignment & Qt::AlignRight)
            x += w - lineWidth;
        // The font's own line box centred in the styled line box, as StyledText does.
        painter.drawStaticText(QPointF(x, y + (block.lineHeight - ascentBox) / 2), line);
        y += block.lineHeight;
    }
}

} // namespace cv::ui
