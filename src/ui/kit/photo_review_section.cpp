/*
 * Shows pending photos as a row of tiles that scrolls sideways and signals when a tile's close
 * button is clicked. setImages rebuilds the tiles and starts a picture load for each if there is a
 * source; a finished load reaches its tile only if that tile still exists. The tiles let the mouse
 * through to the strip, which tests clicks against closeRect. Painting and testing both start from
 * closeCircleOf, so they stay aligned. A click removes nothing here: the row changes only through
 * setImages.
 */
#include "ui/kit/photo_review_section.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "ui/kit/photo_tile_parts.h"
#include "ui/kit/sideways_scroll_area.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/painter_canvas.h"
#include "util/async.h"

namespace cv::ui {

namespace {
// The list is 124 high and a tile keeps 2 clear above and below, which
// leaves 120 of the tile's 124.
constexpr int kTileWidth = 100;
constexpr int kTileHeight = PhotoReviewSection::kHeight - 4;
constexpr int kTileTop = 2;
constexpr int kPitch = kTileWidth + 10;
constexpr double kCloseDiameter = 24;
constexpr double kCloseTapExtra = 8;

QRectF closeCircleOf(const QRectF &box) {
    // In a box 100 wide the circle spans 70 to 94 across and starts 6 below the top.
    return QRectF(box.right() - 6 - kCloseDiameter, box.top() + 6, kCloseDiameter, kCloseDiameter);
}
} // namespace

ReviewLook reviewLook(PhotoReviewStatus status) {
    switch (status) {
    case PhotoReviewStatus::rejected:
        return {QStringLiteral("REJECTED"), QString(QChar(0xe14b)), argb(0xFFFF6B6B)}; // block
    case PhotoReviewStatus::pendingDetection:
        return {QStringLiteral("CHECKING\u2026"), QString(QChar(0xe863)), argb(0xFFFFB347)}; // autorenew
    // Any status not named above reads as being in review.
    default:
        return {QStringLiteral("IN REVIEW"), QString(QChar(0xe88b)), argb(0xFFFFB347)}; // hourglass_empty
    }
}

// One pending photo: picture under a scrim, the state in the middle, the
// close button at the top right. Painting only: the strip takes the mouse.
class PhotoReviewSection::Tile : public QWidget {
public:
    Tile(const PendingImage &image, QWidget *parent) : QWidget(parent), _image(image) {
        setAttribute(Qt::WA_TranslucentBackground);
        // Without this the tile would be the target of the clicks that the strip handles.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kTileWidth, kTileHeight);
    }
    void setPicture(const QImage &picture) {
        _picture = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterCanvas canvas(painter);
        const QRectF box(rect());
        const ReviewLook look = reviewLook(_image.status);
        if (_picture.isNull())
            canvas.drawRoundedRect(box, kPhotoTileRadius, Paint::fill(whiteAt(0.04)));
        else
            drawCoverPicture(painter, box, _picture);
        // Laid over picture and placeholder alike, before the border, label and button, so that
        // those aren't darkened.
        canvas.drawRoundedRect(box, kPhotoTileRadius, Paint::fill(blackAt(0.55)));
        // Half a unit in, the 1 wide stroke stays wholly inside the box; the radius shrinks by the
        // same amount to keep the corners parallel.
        canvas.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kPhotoTileRadius - 0.5,
                               Paint::stroke(withOpacity(look.color, 0.45), 1));
        const QFont label = Fonts::text(9, QFont::Black, 1.2);
        const double labelHeight = std::ceil(QFontMetricsF(label).height());
        const double block = 24 + 6 + labelHeight;
        // Centres icon, gap and label as one block. With a label 11 high the block is 41, so in a
        // tile of 120 it starts at 39.5, the icon's centre is at 51.5 and the label begins at
        // 69.5.
        const double top = (height() - block) / 2;
        canvas.drawText(QPointF(width() / 2.0, top + 12), look.glyph, Fonts::icons(24), look.color);
        drawSpacedText(painter, QRectF(0, top + 30, width(), labelHeight), look.label, label, look.color);
        drawCloseButton(painter, closeCircleOf(box),
                        CloseButtonLook{kCloseDiameter, blackAt(0.75), whiteAt(0.2), 14, Qt::white});
    }

private:
    PendingImage _image;
    QImage _picture;
};

namespace {
// The parameters are taken by value because a coroutine keeps its own copies of them; references
// could dangle once the caller has gone on during the wait.
QCoro::Task<void> loadReviewPicture(QPointer<QWidget> tile, std::shared_ptr<PhotoSource> source, QString url,
                                    std::function<void(const QImage &)> show) {
    const QImage picture = co_await source->loadUrl(url);
    // setImages may have deleted the tile during the wait. `show` holds a plain pointer to it, so
    // this check has to come first. A null picture leaves the placeholder.
    if (tile && !picture.isNull()) show(picture);
}
} // namespace

class PhotoReviewSection::Strip : public QWidget {
public:
    explicit Strip(PhotoReviewSection *section, QWidget *parent) : QWidget(parent), _section(section) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        // Any new press drops the earlier one, even a press of another button.
        _pressed = -1;
        if (event->button() != Qt::LeftButton) return;
        for (int i = 0; i < _section->_images.size(); ++i)
            if (_section->closeRect(i).contains(event->position().toPoint())) _pressed = i;
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Cleared before anything else, so one press can give at most one signal. The range is
        // tested again because the list may have become shorter since the press.
        const int pressed = std::exchange(_pressed, -1);
        if (event->button() != Qt::LeftButton || pressed < 0 || pressed >= _section->_images.size()) return;
        // Releasing outside the button's area cancels the click.
        if (_section->closeRect(pressed).contains(event->position().toPoint()))
            emit _section->removeRequested(_section->_images.at(pressed));
    }

private:
    PhotoReviewSection *_section;
    int _pressed = -1;
};

PhotoReviewSection::PhotoReviewSection(std::shared_ptr<PhotoSource> source, QWidget *parent)
    : QWidget(parent), _source(std::move(source)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _scroll = new SidewaysScrollArea(this);
    _strip = new Strip(this, _scroll);
    _scroll->setWidget(_strip);
    _strip->setAutoFillBackground(false); // setWidget() turns it on
}

void PhotoReviewSection::setImages(const QList<PendingImage> &images) {
    // An equal list keeps the tiles and the pictures they already show, and starts no new loads.
    if (images == _images) return;
    _images = images;
    // Few tiles and no drag: rebuilt from scratch; pictures come from the
    // loader's cache on a second load.
    for (QWidget *old : _strip->findChildren<Tile *>(Qt::FindDirectChildrenOnly))
        delete old;
    for (int i = 0; i < _images.size(); ++i) {
        auto *tile = new Tile(_images.at(i), _strip);
        tile->move(tileRect(i).topLeft());
        // A child added to a parent that is already visible stays hidden until it is shown.
        tile->show();
        if (_source)
            startDetached(loadReviewPicture(tile, _source, _images.at(i).url,
                                            [tile](const QImage &picture) { tile->setPicture(picture); }),
                          QStringLiteral("review photo"));
    }
    // Three images make the strip 330 wide, with the 10 wide gap after the last tile included; an
    // empty list makes it 0.
    _strip->resize(static_cast<int>(_images.size()) * kPitch, kHeight);
    // sizeHint follows the strip's width, so the layout has to be told to ask again.
    updateGeometry();
}

QWidget *PhotoReviewSection::strip() const { return _strip; }

QRect PhotoReviewSection::tileRect(int index) const { return QRect(index * kPitch, kTileTop, kTileWidth, kTileHeight); }

QRect PhotoReviewSection::closeRect(int index) const {
    // The first tile's circle, 70 to 94 across and 8 to 32 down, grows to 62 to 102 and 0 to 40.
    // That reaches 2 past the tile's right edge, which works because the strip receives the mouse.
    return closeCircleOf(QRectF(tileRect(index)))
        .adjusted(-kCloseTapExtra, -kCloseTapExtra, kCloseTapExtra, kCloseTapExtra)
        .toRect();
}

// The scroll area is in no layout, so it is fitted to the section by hand.
void PhotoReviewSection::resizeEvent(QResizeEvent *) { _scroll->setGeometry(rect()); }

QSize PhotoReviewSection::sizeHint() const { return QSize(_strip->width(), kHeight); }

} // namespace cv::ui
