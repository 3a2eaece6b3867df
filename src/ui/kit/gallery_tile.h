#pragma once
// One photo tile of the gallery editor: the picture clipped to a rounded
// box, the "MAIN" badge or the place number, the drag handle and the close
// button. Painting only: the editor's strip takes the mouse.

#include <QImage>
#include <QWidget>

namespace cv::ui {

class GalleryTile : public QWidget {
    Q_OBJECT
public:
    // Room around the tile's box for the lifted (larger) drawing.
    static constexpr int kLiftMargin = 3;
    explicit GalleryTile(QString key, QWidget *parent = nullptr);

    QString key() const { return _key; }
    int index() const { return _index; }
    bool isMain() const { return _index == 0; }
    void setIndex(int index);
    // 0..1: how far the tile is lifted by a drag (drawn up to 4 % larger).
    void setLift(double lift);
    double lift() const { return _lift; }
    void setPicture(const QImage &picture);
    bool hasPicture() const { return !_picture.isNull(); }
    // The badge text: "MAIN" on the first tile, else the place number.
    QString badgeText() const;
    // The photo box in this widget's coordinates.
    QRectF box() const;
    // Where the close button's circle and the drag handle lie on a photo box.
    static QRectF closeCircle(const QRectF &box);
    static QRectF handleArea(const QRectF &box);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _key;
    int _index = 0;
    double _lift = 0;
    QImage _picture;
};

} // namespace cv::ui
