#pragma once
// One conversation of the Safespace list: the partner's avatar in its orbit,
// the name, the time and the line of the last message, ticks for an own
// message and the unread badge. The card follows a horizontal swipe and
// uncovers a red layer with a trash icon; the screen decides on release
// whether the swipe asks to remove the match.

#include <QWidget>

#include "ui/kit/swipe_tracker.h"
#include "ui/safespace/screen/safespace_view_state.h"

namespace cv::ui {
class OrbitTrashIcon;
}

namespace cv::safespace {

class SafespaceMotion;
class TileCard;

// The badge text: the count up to 9, then "9+".
QString unreadBadgeText(qint64 count);

class SafespaceMatchTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 88;
    // The card's inset within the tile (room for its glow).
    static constexpr int kInset = 6;
    // A move beyond 6 px sideways turns a press into a swipe, however far it
    // went down; the page keeps the offset and decides by these rules too.
    static constexpr ui::SwipeRules kSwipe{.startDistance = 6, .startsAtDistance = false, .needsMostlySideways = false};

    SafespaceMatchTile(SafespaceMatchRow row, QColor accent, const SafespaceMotion *motion, QWidget *parent = nullptr);

    const SafespaceMatchRow &row() const { return _row; }
    bool unread() const { return _row.match.unreadCount > 0; }
    double offset() const { return _offset; }
    void setOffset(double offset);
    ui::OrbitTrashIcon *trashIcon() const { return _trash; }
    QWidget *card() const;

signals:
    void tapped();
    void dragUpdated(double dx);
    // Horizontal velocity in pixels per second.
    void dragEnded(double velocity);
    void dragCancelled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _place();

    SafespaceMatchRow _row;
    QColor _accent;
    double _offset = 0;
    TileCard *_card;
    ui::OrbitTrashIcon *_trash;
    ui::SwipeTracker _swipe{kSwipe};
};

} // namespace cv::safespace
