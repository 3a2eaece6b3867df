/*
 * Shows photos as keyed tiles in a scrolling row and turns mouse input into requests to the host.
 * _syncTiles() matches the tiles to the item list, sizes the strip and calls _layout(), which
 * places them. The strip forwards the mouse to _press(), _move() and _release(); a press on a
 * handle fills _drag, and while that is set the other entries slide around its slot. A release
 * only reports indexes: _items changes in setItems() alone. Hit tests use tileRect(), the resting
 * places, not the widgets' current positions.
 */
#include "ui/kit/image_gallery_editor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <map>

#include "ui/kit/gallery_tile.h"
#include "ui/kit/painters/form_painters.h"
#include "ui/kit/photo_tile_parts.h"
#include "ui/kit/sideways_scroll_area.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/painter_canvas.h"
#include "util/async.h"

namespace cv::ui {

namespace {
// One place in the row is 100 + 10 = 110 wide, so entry i starts at x = 110 * i.
constexpr int kPitch = ImageGalleryEditor::kTileWidth + ImageGalleryEditor::kTileGap;
// Centres the tile in the strip: (128 - 124) / 2.
constexpr int kTileTop = 2;
const QString kAddPhoto = QString(QChar(0xe43e)); // add_photo_alternate

// The arguments are taken by value so that they live in the coroutine while it waits. The tile may
// be deleted in the meantime, which the QPointer shows as null; a failed load leaves the tile's
// plain fill.
QCoro::Task<void> loadPicture(QPointer<GalleryTile> tile, std::shared_ptr<PhotoSource> source, GalleryPhoto photo) {
    const QImage picture = photo.kind == GalleryPhoto::Kind::stored ? co_await source->loadUrl(photo.location)
                                                                    : co_await source->loadFile(photo.location);
    if (tile && !picture.isNull()) tile->setPicture(picture);
}

// For hosts without a network source: local files only.
class LocalFileSource : public PhotoSource {
public:
    // The null image makes loadPicture() leave a stored photo's tile without a picture.
    QCoro::Task<QImage> loadUrl(QString) override { co_return QImage(); }
};

// The "ADD" tile: a dashed box asking for another photo. Painting only.
class AddTile : public QWidget {
public:
    explicit AddTile(QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(ImageGalleryEditor::kTileWidth, ImageGalleryEditor::kTileHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterCanvas canvas(painter);
        canvas.drawRoundedRect(QRectF(rect()), kPhotoTileRadius, Paint::fill(whiteAt(0.02)));
        paintIdentityDashedRect(canvas, QSizeF(size()), {whiteAt(0.12)});
        const QFont label = Fonts::text(9, QFont::Black, 1.5);
        const double labelHeight = std::ceil(QFontMetricsF(label).height());
        // Icon, gap and label are centred as one block. With a label 12 high the block is 44, its
        // top lies at 40, the icon's centre at 53 and the label's top at 72.
        const double block = 26 + 6 + labelHeight;
        const double top = (height() - block) / 2;
        canvas.drawText(QPointF(width() / 2.0, top + 13), kAddPhoto, Fonts::icons(26), whiteAt(0.28));
        drawSpacedText(painter, QRectF(0, top + 26 + 6, width(), labelHeight), QStringLiteral("ADD"), label,
                       whiteAt(0.18));
    }
};
} // namespace

// The row inside the scroll area; it takes every mouse event of the strip.
class ImageGalleryEditor::Strip : public QWidget {
public:
    Strip(ImageGalleryEditor *editor, QWidget *parent) : QWidget(parent), _editor(editor) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton) _editor->_press(event->position().toPoint());
    }
    // Mouse tracking is off by default, so moves arrive only while a button is held, and Qt keeps
    // sending them here when the pointer leaves the strip.
    void mouseMoveEvent(QMouseEvent *event) override { _editor->_move(event->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton) _editor->_release(event->position().toPoint());
    }

private:
    ImageGalleryEditor *_editor;
};

ImageGalleryEditor::ImageGalleryEditor(int maxPhotos, std::shared_ptr<PhotoSource> source, QWidget *parent)
    : QWidget(parent), _maxPhotos(maxPhotos),
      _source(source ? std::move(source) : std::make_shared<LocalFileSource>()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _scroll = new SidewaysScrollArea(this);
    _strip = new Strip(this, _scroll);
    _scroll->setWidget(_strip);
    _strip->setAutoFillBackground(false); // setWidget() turns it on
    _addTile = new AddTile(_strip);
    connect(&_shift, &AnimationController::valueChanged, this, &ImageGalleryEditor::_stepShift);
    // The value belongs to the dragged tile alone. The code that ends a drag clears _drag before
    // it resets _lift, so a value sent by that reset finds no tile to lift.
    connect(&_lift, &AnimationController::valueChanged, this, [this](double value) {
        if (!_drag) return;
        if (GalleryTile *dragged = tile(_drag->index)) dragged->setLift(curves::easeInOut()(value));
    });
    // Places the add tile and sizes the strip even if setItems() is never called.
    _syncTiles();
}

ImageGalleryEditor::~ImageGalleryEditor() = default;

// The locations a, b, a of stored photos give url_a, url_b and url_a#1. Different keys let two
// tiles show the same photo, since _tiles holds one tile per key.
QStringList ImageGalleryEditor::keysFor(const QList<GalleryPhoto> &items) {
    QStringList keys;
    std::map<QString, int> seen;
    for (const GalleryPhoto &photo : items) {
        const QString base =
            (photo.kind == GalleryPhoto::Kind::stored ? QStringLiteral("url_") : QStringLiteral("file_")) +
            photo.location;
        const int repeat = seen[base]++;
        keys << (repeat == 0 ? base : base + QLatin1Char('#') + QString::number(repeat));
    }
    return keys;
}

// Taking the photo out moves the later places down by one, hence the minus one for a move to the
// right: with 3 photos, 0 to 2 ends at 1. A drop on the add tile's place reports 4 for photo 0,
// which becomes 3 and is clamped to 2. With no photos the first check returns, so the clamp's
// upper bound is at least 0.
std::optional<int> ImageGalleryEditor::finalIndex(int oldIndex, int newIndex, int photoCount) {
    if (oldIndex < 0 || oldIndex >= photoCount) return std::nullopt;
    int to = newIndex > oldIndex ? newIndex - 1 : newIndex;
    return std::clamp(to, 0, photoCount - 1);
}

void ImageGalleryEditor::setItems(const QList<GalleryPhoto> &items) {
    _items = items;
    _syncTiles();
}

void ImageGalleryEditor::setMaxPhotos(int maxPhotos) {
    _maxPhotos = maxPhotos;
    _syncTiles();
}

void ImageGalleryEditor::_syncTiles() {
    // A rebuild ends any drag: the host's list is the truth now.
    if (_drag) {
        // This must come before _keys is rebuilt, because the drag's index refers to the old
        // order.
        if (GalleryTile *dragged = tile(_drag->index)) dragged->setLift(0);
        _drag.reset();
        _lift.reset();
    }
    _keys = keysFor(_items);
    std::map<QString, QPointer<GalleryTile>> kept;
    for (int i = 0; i < _keys.size(); ++i) {
        const QString &key = _keys.at(i);
        auto found = _tiles.find(key);
        QPointer<GalleryTile> tile = found != _tiles.end() ? found->second : nullptr;
        // Only a new tile starts a load; a tile found under its key keeps its picture and just
        // gets a new index.
        if (!tile) {
            tile = new GalleryTile(key, _strip);
            tile->show();
            startDetached(loadPicture(tile, _source, _items.at(i)), QStringLiteral("gallery photo"));
        }
        tile->setIndex(i);
        kept[key] = tile;
        // Claimed tiles leave _tiles, so what remains after the loop are the tiles whose photo is
        // gone.
        if (found != _tiles.end()) _tiles.erase(found);
    }
    for (auto &[key, gone] : _tiles)
        delete gone.data();
    _tiles = std::move(kept);
    _addTile->setVisible(showsAddTile());
    const int entries = static_cast<int>(_items.size()) + (showsAddTile() ? 1 : 0);
    // Three photos and the add tile make 4 * 110 = 440, the gap after the last entry included.
    _strip->resize(std::max(0, entries * kPitch), kHeight);
    _layout(false);
}

GalleryTile *ImageGalleryEditor::tile(int index) const {
    if (index < 0 || index >= _keys.size()) return nullptr;
    auto found = _tiles.find(_keys.at(index));
    return found != _tiles.end() ? found->second.data() : nullptr;
}

QWidget *ImageGalleryEditor::strip() const { return _strip; }

QRect ImageGalleryEditor::tileRect(int index) const { return QRect(index * kPitch, kTileTop, kTileWidth, kTileHeight); }

QRect ImageGalleryEditor::handleRect(int index) const {
    return GalleryTile::handleArea(QRectF(tileRect(index))).toRect();
}

QRect ImageGalleryEditor::closeRect(int index) const {
    // The circle with a little extra room for the finger.
    return GalleryTile::closeCircle(QRectF(tileRect(index))).adjusted(-3, -3, 3, 3).toRect();
}

// Without an add tile the rectangle is empty and contains no point, so the hit tests need no check
// of their own.
QRect ImageGalleryEditor::addTileRect() const {
    return showsAddTile() ? tileRect(static_cast<int>(_items.size())) : QRect();
}

QSize ImageGalleryEditor::sizeHint() const { return QSize(_strip->width(), kHeight); }

void ImageGalleryEditor::resizeEvent(QResizeEvent *) { _scroll->setGeometry(rect()); }

// Rounds to the nearest place: a left edge at 160 gives slot 1 (1.45), at 170 slot 2 (1.55). The
// add tile's place counts as a slot too.
int ImageGalleryEditor::_slotFor(double tileLeft) const {
    const int entries = static_cast<int>(_items.size()) + (showsAddTile() ? 1 : 0);
    return std::clamp(static_cast<int>(std::lround(tileLeft / kPitch)), 0, std::max(0, entries - 1));
}

void ImageGalleryEditor::_layout(bool animate) {
    // The other entries close up around the slot the dragged photo would take.
    const int n = static_cast<int>(_items.size());
    std::vector<std::pair<QWidget *, QPoint>> targets;
    int place = 0;
    // Hands out places from left to right and leaves out the dragged photo's slot. With four
    // photos and photo 0 held over slot 2, photos 1, 2 and 3 get places 0, 1 and 3.
    auto nextPlace = [&] {
        if (_drag && place == _drag->slot) ++place;
        return place++;
    };
    for (int i = 0; i < n; ++i) {
        GalleryTile *t = tile(i);
        if (!t || (_drag && i == _drag->index)) continue;
        // A tile widget is larger than its box by the lift margin, so it is moved back by that
        // much to put the box on tileRect(). The add tile has no margin.
        targets.emplace_back(
            t, QPoint(nextPlace() * kPitch - GalleryTile::kLiftMargin, kTileTop - GalleryTile::kLiftMargin));
    }
    if (showsAddTile()) targets.emplace_back(_addTile, QPoint(nextPlace() * kPitch, kTileTop));
    _shiftPaths.clear();
    for (const auto &[widget, target] : targets) {
        // A slide starts from where the widget is now, so a change of slot in mid-slide goes on
        // without a jump.
        if (animate && widget->pos() != target)
            _shiftPaths[widget] = {widget->pos(), target};
        else
            widget->move(target);
    }
    _shift.stop();
    if (!_shiftPaths.empty()) _shift.forward(0.0);
    // Comes last so that the dragged tile is raised above the others.
    _placeDragged();
}

void ImageGalleryEditor::_placeDragged() {
    if (!_drag) return;
    GalleryTile *dragged = tile(_drag->index);
    if (!dragged) return;
    const double left = std::clamp(_drag->pointerX - _drag->grabOffset, 0.0, _maxDragLeft());
    dragged->move(qRound(left) - GalleryTile::kLiftMargin, kTileTop - GalleryTile::kLiftMargin);
    dragged->raise();
}

// The left edge of the last place: 330 for a strip 440 wide.
double ImageGalleryEditor::_maxDragLeft() const { return std::max(0.0, static_cast<double>(_strip->width() - kPitch)); }

// The paths hold plain widget pointers, so deleting tiles must be followed by _layout(), which
// rebuilds the paths, as _syncTiles() does.
void ImageGalleryEditor::_stepShift(double t) {
    const double e = curves::easeInOut()(t);
    for (const auto &[widget, path] : _shiftPaths) {
        const auto &[from, to] = path;
        widget->move(QPoint(qRound(lerp(from.x(), to.x(), e)), qRound(lerp(from.y(), to.y(), e))));
    }
}

void ImageGalleryEditor::_press(QPoint pos) {
    _pressTarget = Press::none;
    _pressIndex = -1;
    // Another left press during a drag must not replace the drag in progress.
    if (_drag) return;
    const int n = static_cast<int>(_items.size());
    for (int i = 0; i < n; ++i) {
        if (closeRect(i).contains(pos)) {
            _pressTarget = Press::close;
            _pressIndex = i;
            return;
        }
        if (handleRect(i).contains(pos)) {
            // The handle starts the drag at once, without a long press.
            _drag = Drag{i, static_cast<double>(pos.x() - tileRect(i).left()), static_cast<double>(pos.x()), i};
            // The drag starts in its own place. A press at x 300 on photo 2, whose left edge is
            // 220, stores an offset of 80, so the tile does not jump under the pointer.
            _lift.forward();
            _layout(true);
            return;
        }
    }
    if (addTileRect().contains(pos)) _pressTarget = Press::add;
}

void ImageGalleryEditor::_move(QPoint pos) {
    if (!_drag) return;
    _drag->pointerX = pos.x();
    // A photo held near the edge of the visible part brings the rest into view.
    _scroll->ensureVisible(pos.x(), kHeight / 2, kTileWidth / 2, 0);
    // The slot follows the dragged tile's left edge, not the pointer, so it does not matter where
    // on the handle it was grabbed.
    const int slot = _slotFor(std::clamp(pos.x() - _drag->grabOffset, 0.0, _maxDragLeft()));
    // Within the same slot only the dragged tile moves; calling _layout() here would restart the
    // others' slide on every mouse move.
    if (slot == _drag->slot) {
        _placeDragged();
        return;
    }
    _drag->slot = slot;
    _layout(true);
}

void ImageGalleryEditor::_release(QPoint pos) {
    if (_drag) {
        // Copied because _drag is cleared before the signal: the host may call setItems() from its
        // handler and must find no drag.
        const Drag drag = *_drag;
        if (GalleryTile *dragged = tile(drag.index)) dragged->setLift(0);
        _drag.reset();
        _lift.reset();
        // Puts the tiles back in the old order at once; a new order shows when the host calls
        // setItems().
        _layout(false);
        // The reorderable list's index: places before the photo is taken out.
        const int newIndex = drag.slot > drag.index ? drag.slot + 1 : drag.slot;
        // Photo 0 dropped in slot 2 reports 3, which finalIndex() turns back into 2; photo 3
        // dropped in slot 1 reports 1. A drop in its own place reports nothing.
        if (newIndex != drag.index) emit reorderRequested(drag.index, newIndex);
        return;
    }
    // The target is cleared before a signal goes out. A click counts only if the release lands on
    // the same button as the press, so sliding off cancels it.
    const Press target = std::exchange(_pressTarget, Press::none);
    const int index = std::exchange(_pressIndex, -1);
    if (target == Press::close && closeRect(index).contains(pos)) emit removeRequested(index);
    if (target == Press::add && addTileRect().contains(pos)) emit addRequested();
}

} // namespace cv::ui
