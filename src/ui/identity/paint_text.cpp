/*
 * Draws and measures text with a font built from a TextLook; both functions use fontOf, so
 * measured widths fit the drawn font.
 */
#include "ui/identity/paint_text.h"

#include <QFontMetricsF>

#include "ui/runtime/fonts.h"

namespace cv::identity {

namespace {
QFont fontOf(const TextLook &look) {
    return ui::Fonts::text(look.size, static_cast<QFont::Weight>(look.weight), look.spacing);
}
} // namespace

void paintText(QPainter &painter, const QRectF &rect, const QString &text, const TextLook &look,
               Qt::Alignment alignment) {
    // Saved and restored so that the caller's font and pen survive.
    painter.save();
    painter.setFont(fontOf(look));
    painter.setPen(look.color);
    painter.drawText(rect, static_cast<int>(alignment), text);
    painter.restore();
}

double textWidth(const QString &text, const TextLook &look) {
    return QFontMetricsF(fontOf(look)).horizontalAdvance(text);
}

} // namespace cv::identity
