/*
 * Draws a small rounded tag whose fill, border, label and shadow swell and fade with one looping
 * value. The breath controller drives a step builder, and each step reaches _onStep(), which
 * recolours the label, repaints the box and refreshes the shadow layer. They take their opacities
 * from look(), so they stay in phase.
 */
#include "ui/kit/zemi_chip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

#include "ui/runtime/fonts.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {
struct ChipMetrics {
    int padX, padY;
    double radius, labelSize;
};
ChipMetrics metrics(bool large) { return large ? ChipMetrics{8, 3, 12, 8} : ChipMetrics{7, 3, 10, 7.5}; }
// The shadow at its widest breath sets the overflow's reach.
const BoxShadow kWidestShadow{Qt::black, 18, -1, QPointF()};
} // namespace

// The blur grows from 8 at p = 0 to 18 at p = 1, which is the blur of kWidestShadow. A larger blur
// here needs a larger one there, or the layer's reach no longer covers the shadow.
ZemiChipLook zemiChipLook(const QColor &color, double p) {
    return ZemiChipLook{
        .fillOpacity = 0.08 + 0.06 * p,
        .borderOpacity = 0.25 + 0.15 * p,
        .labelOpacity = 0.75 + 0.2 * p,
        .shadow = BoxShadow{withOpacity(color, 0.10 + 0.14 * p), 8 + 10 * p, -1, QPointF()},
    };
}

ZemiChip::ZemiChip(const QColor &color, const QString &label, bool large, QWidget *parent)
    : QWidget(parent), _color(color), _large(large) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const ChipMetrics m = metrics(large);
    _label = new StyledText(label, TextStyle{.font = Fonts::text(m.labelSize, QFont::ExtraBold),
                                             .color = withOpacity(color, look().labelOpacity),
                                             .letterSpacing = 1.5});
    _label->setAlignment(Qt::AlignCenter);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(m.padX, m.padY, m.padX, m.padY);
    row->addWidget(_label);
    // The sprite includes the same margin as the layer's reach, so it is drawn that far up and
    // left of the box.
    _shadow = new OverflowLayer(this, shadowReach(kWidestShadow), [this](QPainter &painter, const QRectF &box) {
        const QMargins reach = shadowReach(kWidestShadow);
        painter.drawPixmap(box.topLeft() - QPointF(reach.left(), reach.top()),
                           _shadowSprite(box.size().toSize(), painter.device()->devicePixelRatioF()));
    });
    connect(&_steps, &AmbientAnimatedBuilder::stepped, this, [this] { _onStep(); });
    _breath.repeat(true);
}

double ZemiChip::pulse() const { return curves::easeInOut()(_steps.value()); }

void ZemiChip::_onStep() {
    _label->setColor(withOpacity(_color, look().labelOpacity));
    update();
    if (_shadow) _shadow->refresh();
}

// A sprite fits one box size at one pixel ratio, so a change of either drops them all. The 36
// steps have 37 positions, 0 to 36, and the way back reuses those of the way out.
const QPixmap &ZemiChip::_shadowSprite(QSize box, qreal devicePixelRatio) {
    if (box != _spriteBox || devicePixelRatio != _spriteRatio) {
        _sprites.assign(std::size_t(kBreathSteps) + 1, QPixmap());
        _spriteBox = box;
        _spriteRatio = devicePixelRatio;
    }
    // A value of 0.5 gives slot 18; the min below keeps a value over 1 inside the vector.
    const auto step = std::size_t(std::lround(_steps.value() * double(kBreathSteps)));
    QPixmap &sprite = _sprites[std::min(step, _sprites.size() - 1)];
    if (!sprite.isNull()) return sprite;
    const QMargins reach = shadowReach(kWidestShadow);
    const QSizeF area = QSizeF(box.grownBy(reach));
    // Allocated in device pixels: an area of 100 x 50 at ratio 2 takes 200 x 100. A new pixmap's
    // content is undefined, hence the transparent fill.
    sprite = QPixmap((area * devicePixelRatio).toSize());
    sprite.setDevicePixelRatio(devicePixelRatio);
    sprite.fill(Qt::transparent);
    QPainter painter(&sprite);
    QPainterCanvas canvas(painter);
    canvas.drawBoxShadow(QRectF(QPointF(reach.left(), reach.top()), QSizeF(box)), metrics(_large).radius,
                         look().shadow);
    return sprite;
}

void ZemiChip::paintEvent(QPaintEvent *) {
    const double radius = metrics(_large).radius;
    const ZemiChipLook now = look();
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    const QRectF box = QRectF(rect());
    canvas.drawRoundedRect(box, radius, Paint::fill(withOpacity(_color, now.fillOpacity)));
    // The half-pixel inset keeps the 1-pixel stroke, which is centred on its path, wholly inside
    // the widget.
    canvas.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5,
                           Paint::stroke(withOpacity(_color, now.borderOpacity), 1));
}

} // namespace cv::ui
