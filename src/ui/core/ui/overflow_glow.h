#pragma once
// A widget's glow or shadow, handed to an OverflowLayer. Kit widgets are
// usually built before they have a parent (layouts, dialogs and switchers
// adopt them later), while the layer must live in the parent: this attaches
// the layer as soon as the widget has one, and follows it from there.

#include <QObject>
#include <QPointer>

#include "ui/runtime/geometry.h"
#include "ui/runtime/overflow_layer.h"

namespace cv::ui {

class OverflowGlow : public QObject {
public:
    // Destroyed with `owner`, the layer too.
    OverflowGlow(QWidget *owner, QMargins reach, OverflowLayer::PaintFn paint);

    // nullptr until the owner has a parent.
    OverflowLayer *layer() const { return _layer; }
    QMargins reach() const { return _reach; }
    // Repaints the glow (the owner's update() does not reach the layer).
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _attach();

    QWidget *_owner;
    QMargins _reach;
    OverflowLayer::PaintFn _paint;
    QPointer<OverflowLayer> _layer;
};

// The reach of a box shadow in whole pixels, on every side.
QMargins shadowReach(const BoxShadow &shadow);

} // namespace cv::ui
