#pragma once
// Painted overflow: glows and shadows reach beyond a widget's layout box, but
// the box alone is what layouts see. A widget never reserves margins for its
// glow (they would leak into sizeHint and push neighbours apart) and never
// clips it at its own edge. Instead it gives an OverflowLayer the painting:
// the layer is a sibling stacked just under the widget, as large as the box
// plus `reach`, outside every layout, transparent to input, and it follows
// the widget's place, size, visibility and stacking, and its parent: a widget
// built before it has one (layouts, dialogs and switchers adopt widgets
// later) makes its layer at once, and the layer joins the parent the widget
// gets. Containers that hold a
// glowing widget near their own edge leave room for it (the layer is still
// inside the widget's parent).

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace cv::ui {

class OverflowLayer : public QWidget {
public:
    // Paints the overflow; `box` is the owner's rect in the painter's
    // coordinates (the layer adds `reach` around it).
    using PaintFn = std::function<void(QPainter &painter, const QRectF &box)>;

    // Attaches to `owner`; destroyed with it. Hidden while `owner` has no parent.
    OverflowLayer(QWidget *owner, QMargins reach, PaintFn paint);

    QWidget *owner() const { return _owner; }
    QMargins reach() const { return _reach; }
    void setReach(QMargins reach);
    // Call when what the overflow shows changed (the owner's update() does
    // not repaint the layer).
    void refresh() { update(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _follow();

    QPointer<QWidget> _owner;
    QMargins _reach;
    PaintFn _paint;
};

} // namespace cv::ui
