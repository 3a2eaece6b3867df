#pragma once
// A gently breathing tag with one zemi's label in its colour. The breath
// loops forth and back without end, drawn in steps (kBreathSteps a way: the
// slow change looks the same and the chip repaints 15 times a second, not
// every frame); its shadow is painted outside the box by an overflow layer
// from a sprite per step, so it is blurred once, not on every repaint.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "ui/runtime/ambient_animated_builder.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/overflow_layer.h"
#include "ui/runtime/styled_text.h"

namespace cv::ui {

// What the chip draws at the eased breath value p (0..1).
struct ZemiChipLook {
    double fillOpacity;
    double borderOpacity;
    double labelOpacity;
    BoxShadow shadow;
};
ZemiChipLook zemiChipLook(const QColor &color, double p);

class ZemiChip : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kBreathMs = 2400;
    static constexpr qint64 kBreathSteps = 36;
    ZemiChip(const QColor &color, const QString &label, bool large, QWidget *parent = nullptr);

    // The eased breath value shown now (0..1).
    double pulse() const;
    ZemiChipLook look() const { return zemiChipLook(_color, pulse()); }
    StyledText *label() const { return _label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _onStep();
    const QPixmap &_shadowSprite(QSize box, qreal devicePixelRatio);

    QColor _color;
    bool _large;
    StyledText *_label;
    AnimationController _breath{kBreathMs, this};
    AmbientAnimatedBuilder _steps{&_breath, kBreathSteps, this};
    // The shadow of each step at the current size and pixel ratio.
    std::vector<QPixmap> _sprites;
    QSize _spriteBox;
    qreal _spriteRatio = 0;
    // The layer lives in the parent, which may delete it first.
    QPointer<OverflowLayer> _shadow;
};

} // namespace cv::ui
