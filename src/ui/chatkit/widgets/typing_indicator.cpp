/*
 * Draws a bubble with three hopping dots and animates its coming and going. One controller loops
 * the dots, one scales the widget's height and one fades the bubble in; their value changes
 * repaint or resize the widget. setShown starts and stops them, and paintEvent reads their values.
 * The shadow is painted by a separate layer that uses the same bubble box and opacity.
 */
#include "ui/chatkit/widgets/typing_indicator.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "ui/runtime/curves.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {
constexpr double kDot = 6.5;
constexpr double kDotSpace = 2.5;
constexpr double kLift = 4.5;

QPainterPath bubblePath(const QRectF &box) {
    // Radius 20 everywhere but the lower left corner (4).
    QPainterPath path;
    // Half the height caps the radius: the 38 pixel bubble gets 19, so the two arcs on the right
    // meet without overlapping.
    const double r = std::min(20.0, box.height() / 2), small = 4;
    path.moveTo(box.left() + r, box.top());
    // Qt counts angles counterclockwise from three o'clock, so a sweep of -90 runs clockwise;
    // arcTo adds the straight edges between the corners.
    path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    path.arcTo(QRectF(box.right() - 2 * r, box.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * small, 2 * small, 2 * small), 270, -90);
    path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    path.closeSubpath();
    return path;
}

BoxShadow shadowFor(const QColor &accent) {
    return BoxShadow{.color = withOpacity(accent, 0.10), .blurRadius = 16, .spread = 0, .offset = QPointF(0, 4)};
}
} // namespace

TypingIndicator::TypingIndicator(QColor accent, bool visible, QWidget *parent)
    : QWidget(parent), _accent(accent), _shown(visible) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _cycle.setVisibleWith(this);
    // Set straight to the end state, so an indicator created visible appears without opening or
    // fading in.
    _height.setValue(visible ? 1 : 0);
    _opacity.setValue(visible ? 1 : 0);
    if (visible) _cycle.repeat();
    connect(&_cycle, &AnimationController::valueChanged, this, [this] { update(); });
    connect(&_opacity, &AnimationController::valueChanged, this, [this] {
        update();
        // The layer is created only at the end of the constructor, and the QPointer becomes null
        // once it is destroyed.
        if (_shadow) _shadow->refresh();
    });
    connect(&_height, &AnimationController::valueChanged, this, [this] {
        setFixedHeight(sizeHint().height());
        updateGeometry();
    });
    setFixedHeight(sizeHint().height());
    // A widget cannot paint outside its own rectangle, and the shadow spreads past the bubble, so
    // it needs its own layer.
    _shadow = new OverflowLayer(this, shadowReach(shadowFor(_accent)), [this](QPainter &painter, const QRectF &box) {
        if (!_shown || _opacity.value() <= 0) return;
        QPainterCanvas canvas(painter);
        canvas.multiplyOpacity(_opacity.value());
        const QRectF bubble = _bubbleRect().translated(box.topLeft());
        canvas.drawBoxShadow(bubble, 20, shadowFor(_accent));
    });
}

QSize TypingIndicator::sizeHint() const {
    return QSize(kBubble.width(), int(std::round(kBubble.height() * _height.value())));
}

void TypingIndicator::setShown(bool shown) {
    if (shown == _shown) return;
    _shown = shown;
    if (shown) {
        // Started from zero, so a bubble shown again while its space is still closing fades in
        // afresh.
        _opacity.setValue(0);
        _opacity.forward();
        _height.animateTo(1, 220, curves::easeOutCubic());
        // Resumes the cycle where it stopped.
        if (!_cycle.isAnimating()) _cycle.repeat();
    } else {
        // The bubble goes at once; its space closes over 220 ms.
        _opacity.setValue(0);
        _height.animateTo(0, 220, curves::easeOutCubic());
        if (_cycle.isAnimating()) _cycle.stop();
    }
    update();
}

double TypingIndicator::dotLift(int i, double t) {
    // Each dot runs a third of a cycle behind the one before, and adding 1 keeps the phase from
    // going negative. A hop fills the first 0.4 of the phase: at t = 0.2 dot 0 is at the top (1),
    // while dots 1 and 2, at about 0.87 and 0.53, rest.
    const double phase = std::fmod(t - i / 3.0 + 1.0, 1.0);
    return phase < 0.4 ? std::sin(phase / 0.4 * std::numbers::pi) : 0.0;
}

QRectF TypingIndicator::_bubbleRect() const {
    // Anchored at the bottom left while the height animates.
    return QRectF(0, height() - kBubble.height(), kBubble.width(), kBubble.height());
}

void TypingIndicator::paintEvent(QPaintEvent *) {
    if (!_shown || _opacity.value() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(_opacity.value());
    const QRectF box = _bubbleRect();
    const QPainterPath path = bubblePath(box);
    painter.fillPath(path, argb(0xFF09090F));
    painter.setPen(QPen(withOpacity(_accent, 0.14), 0.7));
    painter.drawPath(path);
    QPainterCanvas canvas(painter);
    // A slot is 11.5 wide, which puts the dots at x = 20.5, 32 and 43.5 in the 64 wide bubble.
    const double slot = kDot + 2 * kDotSpace;
    const double startX = box.center().x() - 1.5 * slot;
    for (int i = 0; i < 3; ++i) {
        const double s = dotLift(i, _cycle.value());
        const QPointF center(startX + slot * (i + 0.5), box.center().y() - kLift * s);
        if (s > 0.1) {
            Paint glow = Paint::fill(withOpacity(_accent, 0.5 * s));
            glow.blurSigma = blurSigmaFromRadius(6);
            canvas.drawCircle(center, kDot / 2, glow);
        }
        canvas.drawCircle(center, kDot / 2, Paint::fill(withOpacity(_accent, 0.45 + 0.55 * s)));
    }
}

} // namespace cv::ui
