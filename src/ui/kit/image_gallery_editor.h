#pragma once
// The strip of an identity's photos in their order: stored photos (URLs) and
// newly picked files mixed, the first one the main photo. A photo is dragged
// by its handle to reorder, removed by its close button, and an "ADD" tile
// at the end asks for more while the strip holds fewer than the maximum.
// The editor keeps no list of its own: it reports, the host changes its list
// and calls setItems() again. Tiles are keyed, so a tile keeps its picture
// while it moves.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>

#include "ui/kit/photo_source.h"
#include "ui/runtime/animation_controller.h"

class QScrollArea;

namespace cv::ui {

struct GalleryPhoto {
    enum class Kind { stored, picked };
    Kind kind = Kind::stored;
    // The URL of a stored photo or the path of a picked file.
    QString location;

    static GalleryPhoto stored(const QString &url) { return {Kind::stored, url}; }
    static GalleryPhoto picked(const QString &path) { return {Kind::picked, path}; }
    bool operator==(const GalleryPhoto &) const = default;
};

class GalleryTile;

class ImageGalleryEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 128;
    static constexpr int kTileWidth = 100;
    static constexpr int kTileHeight = 124;
    // Clear space right of every tile.
    static constexpr int kTileGap = 10;
    static constexpr qint64 kShiftMs = 200;

    // `source` loads the pictures. Without one, picked files are still read
    // from disk (they need no network) and stored photos stay empty.
    ImageGalleryEditor(int maxPhotos, std::shared_ptr<PhotoSource> source = nullptr, QWidget *parent = nullptr);
    ~ImageGalleryEditor() override;

    void setItems(const QList<GalleryPhoto> &items);
    void setMaxPhotos(int maxPhotos);
    const QList<GalleryPhoto> &items() const { return _items; }
    bool showsAddTile() const { return _items.size() < _maxPhotos; }

    // Tile keys: "url_"/"file_" and the location; the k-th repeat of the
    // same base adds "#k".
    static QStringList keysFor(const QList<GalleryPhoto> &items);
    // The hosts' reading of a reorder report: the final index of the moved
    // photo, or none when `oldIndex` is not a photo.
    static std::optional<int> finalIndex(int oldIndex, int newIndex, int photoCount);

    // Test and host geometry, in strip() coordinates (the widget taking the
    // mouse): a photo tile, its drag handle and close button, the add tile.
    QWidget *strip() const;
    QScrollArea *scrollArea() const { return _scroll; }
    QRect tileRect(int index) const;
    QRect handleRect(int index) const;
    QRect closeRect(int index) const;
    QRect addTileRect() const;
    // The tile showing photo `index` (nullptr when out of range).
    GalleryTile *tile(int index) const;
    bool isDragging() const { return _drag.has_value(); }
    QSize sizeHint() const override;

signals:
    void addRequested();
    void removeRequested(int index);
    // The reorderable list's rule: `newIndex` counts places before the photo
    // is taken out (see finalIndex()).
    void reorderRequested(int oldIndex, int newIndex);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Strip;
    struct Drag {
        int index;
        double grabOffset; // pointer x minus the tile's left edge
        double pointerX;
        int slot; // the place the tile would land in now
    };
    void _syncTiles();
    // Places every entry; `animate` slides the ones that change place.
    void _layout(bool animate);
    void _stepShift(double t);
    void _placeDragged();
    double _maxDragLeft() const;
    int _slotFor(double tileLeft) const;
    void _press(QPoint pos);
    void _move(QPoint pos);
    void _release(QPoint pos);

    int _maxPhotos;
    std::shared_ptr<PhotoSource> _source;
    QList<GalleryPhoto> _items;
    QStringList _keys;
    std::map<QString, QPointer<GalleryTile>> _tiles;
    QScrollArea *_scroll;
    Strip *_strip;
    QWidget *_addTile;
    std::optional<Drag> _drag;
    AnimationController _lift{200, this};
    // Entries making room for a dragged photo slide over this time.
    AnimationController _shift{kShiftMs, this};
    std::map<QWidget *, std::pair<QPoint, QPoint>> _shiftPaths;
    enum class Press { none, close, add };
    Press _pressTarget = Press::none;
    int _pressIndex = -1;
};

} // namespace cv::ui
