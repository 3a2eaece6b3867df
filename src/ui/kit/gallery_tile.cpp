/*
 * Paints one photo tile from its index, lift and picture; the setters store a value and schedule a
 * repaint. Index 0 gets the brighter border and the text badge, the others a thin border and a
 * number in a circle. The close circle and the handle area are static functions of a box, so the
 * same geometry serves the painting here and hit tests in the strip's coordinates.
 */
#include "ui/kit/gallery_tile.h"

#include <QPainter>

#include "ui/kit/image_gallery_editor.h"
#include "ui/kit/photo_tile_parts.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {
const QString kDragHandle = QString(QChar(0xe945)); // drag_indicator
} // namespace

GalleryTile::GalleryTile(QString key, QWidget *parent) : QWidget(parent), _key(std::move(key)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Mouse events pass through to the parent. The fixed size is the box plus the margin on both
    // sides, 106 by 130.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(ImageGalleryEditor::kTileWidth + 2 * kLiftMargin, ImageGalleryEditor::kTileHeight + 2 * kLiftMargin);
}

void GalleryTile::setIndex(int index) {
    if (index == _index) return;
    _index = index;
    update();
}

void GalleryTile::setLift(double lift) {
    if (lift == _lift) return;
    _lift = lift;
    update();
}

// A null picture brings back the plain fill.
void GalleryTile::setPicture(const QImage &picture) {
    _picture = picture;
    update();
}

QString GalleryTile::badgeText() const { return isMain() ? QStringLiteral("MAIN") : QString::number(_index + 1); }

QRectF GalleryTile::box() const {
    return QRectF(kLiftMargin, kLiftMargin, ImageGalleryEditor::kTileWidth, ImageGalleryEditor::kTileHeight);
}

// For this widget's own box, which spans 3 to 103 across, the circle starts at x 75 and y 9.
QRectF GalleryTile::closeCircle(const QRectF &box) { return QRectF(box.right() - 6 - 22, box.top() + 6, 22, 22); }

QRectF GalleryTile::handleArea(const QRectF &box) {
    return QRectF(box.right() - 4 - 24, box.bottom() - 4 - 24, 24, 24);
}

void GalleryTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF b = box();
    // Lifted by a drag: up to 4 % larger about the centre.
    const double scale = 1 + 0.04 * _lift;
    // Moves the centre to the origin, scales, and moves it back. At full lift each side edge moves
    // out by 2 and the top and bottom by 2.48, which stays within kLiftMargin.
    painter.translate(b.center());
    painter.scale(scale, scale);
    painter.translate(-b.center());
    QPainterCanvas canvas(painter);
    if (_picture.isNull())
        canvas.drawRoundedRect(b, kPhotoTileRadius, Paint::fill(whiteAt(0.04)));
    else
        drawCoverPicture(painter, b, _picture);
    if (isMain()) {
        // A stroke is centred on its path, so an inset of half the pen width keeps it inside the
        // box.
        canvas.drawRoundedRect(b.adjusted(0.75, 0.75, -0.75, -0.75), kPhotoTileRadius - 0.75,
                               Paint::stroke(whiteAt(0.45), 1.5));
        const QFont font = Fonts::text(8, QFont::Black, 1);
        const QFontMetricsF metrics(font);
        // The badge is as wide as its measured text, rounded up, plus 12.
        const QSizeF badge(std::ceil(metrics.horizontalAdvance(badgeText())) + 12, std::ceil(metrics.height()) + 4);
        const QRectF badgeBox(b.center().x() - badge.width() / 2, b.bottom() - 8 - badge.height(), badge.width(),
                              badge.height());
        canvas.drawRoundedRect(badgeBox, 6, Paint::fill(blackAt(0.65)));
        drawSpacedText(painter, badgeBox, badgeText(), font, whiteAt(0.7));
    } else {
        canvas.drawRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), kPhotoTileRadius - 0.5,
                               Paint::stroke(whiteAt(0.1), 1));
        const QRectF badge(b.left() + 8, b.top() + 8, 18, 18);
        canvas.drawCircle(badge.center(), 9, Paint::fill(blackAt(0.6)));
        drawSpacedText(painter, badge, badgeText(), Fonts::text(9, QFont::Black), whiteAt(0.6));
    }
    canvas.drawText(handleArea(b).center(), kDragHandle, Fonts::icons(16), whiteAt(0.3));
    drawCloseButton(painter, closeCircle(b), CloseButtonLook{22, blackAt(0.65), whiteAt(0.15), 10, whiteAt(0.7)});
}

} // namespace cv::ui
