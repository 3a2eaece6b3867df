#pragma once
// Drawing shared by the photo tiles of the gallery editor and the review
// strip: a picture fitted to cover a rounded box, and the round close button.

#include <QImage>
#include <QPainter>
#include <QRectF>

namespace cv::ui {

inline constexpr double kPhotoTileRadius = 18;

// Draws `picture` scaled to cover `box`, clipped to its rounded corners.
void drawCoverPicture(QPainter &painter, const QRectF &box, const QImage &picture);

struct CloseButtonLook {
    double diameter;
    QColor fill;
    QColor border;
    double markSize;
    QColor mark;
};
void drawCloseButton(QPainter &painter, const QRectF &circle, const CloseButtonLook &look);

// Text drawn centred in `box` with letter spacing (the trailing spacing is
// balanced so the ink stays centred).
void drawSpacedText(QPainter &painter, const QRectF &box, const QString &text, const QFont &font, const QColor &color);

} // namespace cv::ui
