#pragma once
// Text laid out once and painted many times: the bubbles keep their lines
// in their cached layout instead of a StyledText widget per text, so a long
// list paints without relaying any text. Lines break as StyledText breaks them.

#include <QPainter>
#include <QSizeF>
#include <QStaticText>
#include <QStringList>
#include <memory>

#include "ui/runtime/styled_text.h"

namespace cv::ui {

// A block's lines shaped for painting, filled at its first paint and shared
// by every copy of the block (the layout cache's too).
struct ShapedLines {
    QList<QStaticText> lines;
    bool ready = false;
};

struct TextBlock {
    TextStyle style;
    QStringList lines;
    double lineHeight = 0;
    // The widest line's advance and the lines' total height.
    QSizeF size;
    // The lines shaped once, at their first paint; copies share them.
    mutable std::shared_ptr<ShapedLines> shaped;
    bool operator==(const TextBlock &other) const {
        return style == other.style && lines == other.lines && lineHeight == other.lineHeight && size == other.size;
    }
};

// `text` in `style`, wrapped to `maxWidth` (or on one line, elided, when
// `wrap` is off), at most `maxLines` lines (0: no limit), the last elided.
// Blocks laid out before are taken from the shared TextLayoutCache.
TextBlock layoutText(const QString &text, const TextStyle &style, double maxWidth, bool wrap = true, int maxLines = 0);

// Paints the lines from `topLeft`, each aligned within `width` (default: the block's own).
void paintTextBlock(QPainter &painter, const TextBlock &block, QPointF topLeft, Qt::Alignment alignment = Qt::AlignLeft,
                    double width = -1);

} // namespace cv::ui
