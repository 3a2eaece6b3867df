/*
 * These helpers paint straight onto a caller's QPainter and keep no state between calls. The
 * picture and text helpers save and restore the painter because they change its clip, hints, font
 * or pen. The close button draws through a QPainterCanvas wrapped around the same painter.
 */
#include "ui/kit/photo_tile_parts.h"

#include <QPainterPath>

#include "ui/runtime/fonts.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

void drawCoverPicture(QPainter &painter, const QRectF &box, const QImage &picture) {
    if (picture.isNull()) return;
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(box, kPhotoTileRadius, kPhotoTileRadius);
    painter.setClipPath(clip, Qt::IntersectClip);
    const QSizeF source = picture.size();
    // The picture overflows the box on one axis and the clip cuts it: 200×100 in a 100×124 box
    // becomes 248×124, starting 74 left of the box.
    const QSizeF covered = source.scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center().x() - covered.width() / 2, box.center().y() - covered.height() / 2,
                        covered.width(), covered.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
    painter.restore();
}

void drawCloseButton(QPainter &painter, const QRectF &circle, const CloseButtonLook &look) {
    QPainterCanvas canvas(painter);
    const QPointF c = circle.center();
    canvas.drawCircle(c, look.diameter / 2, Paint::fill(look.fill));
    // The inset keeps a 1-wide border inside the fill: diameter 24 strokes from radius 11 to 12.
    canvas.drawCircle(c, look.diameter / 2 - 0.5, Paint::stroke(look.border, 1));
    canvas.drawText(c, QString(QChar(0xe5cd)), Fonts::icons(look.markSize), look.mark);
}

void drawSpacedText(QPainter &painter, const QRectF &box, const QString &text, const QFont &font, const QColor &color) {
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const double trailing = font.letterSpacingType() == QFont::AbsoluteSpacing ? font.letterSpacing() : 0;
    painter.drawText(box.translated(trailing / 2, 0), Qt::AlignCenter, text);
    painter.restore();
}

} // namespace cv::ui
