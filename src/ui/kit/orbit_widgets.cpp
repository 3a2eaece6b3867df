/*
 * Widgets that draw the turning orbit and its companions, and assemble them into an empty-list
 * page. The animated ones own their clocks, start them in the constructor and repaint on their
 * signals. Costly drawing is kept in images: the stage, the centre icon and the dot glow are
 * redrawn when their input, size or pixel ratio no longer matches, and otherwise copied. For this
 * the stage compares two snapshots, _painted for what should show and _framed for what the image
 * holds.
 */
#include "ui/kit/orbit_widgets.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/kit/painters/orbit_painting.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/kept_picture.h"
#include "ui/runtime/overflow_layer.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/runtime/pool_painting.h"

namespace cv::ui {

OrbitStage::OrbitStage(const QColor &color, const QColor &secondaryColor, double size, QWidget *parent)
    : QWidget(parent), _color(color), _secondary(secondaryColor) {
    setFixedSize(qRound(size), qRound(size));
    setAttribute(Qt::WA_TranslucentBackground);
    _painted = params();
    connect(&_spinSteps, &AmbientAnimatedBuilder::stepped, this, [this] {
        const auto next = params();
        if (next == _painted) return;
        // Stored before motionRegion() runs, which takes the scale and fade from _painted.
        _painted = next;
        // A turn moves the rings and dots only: the halo stays, and the centre
        // view inside the innermost ring is not repainted.
        update(motionRegion());
    });
    _spin.repeat();
}

OrbitStagePainter OrbitStage::params() const {
    return OrbitStagePainter::forCollapse(_spinSteps.value() + _spinOffset, _collapse, _color, _secondary);
}

// At scale 1 and fade 1 the untouched radius is 72 − 0.3 − 1.5 = 70.2; the 0.3 is half the stroke,
// rounded up so that no trace of the ring stays behind.
QRegion OrbitStage::motionRegion() const {
    // The innermost ring (radius 72 × scale, stroke 0.55) and its dot (core 1.5 × fade).
    return orbitMotionRegion(size(), 72 * _painted.scale - 0.3 - 1.5 * _painted.fade);
}

// A new collapse changes the scale, so the whole view is repainted rather than motionRegion(),
// whose hole suits a turn at constant scale.
void OrbitStage::setCollapse(double collapse) {
    _collapse = collapse;
    _painted = params();
    update();
}

void OrbitStage::setSpinOffset(double turns) {
    _spinOffset = turns;
    _painted = params();
    update();
}

// Passing the present child again keeps it; another widget, or null, has the old one deleted once
// control is back in the event loop.
void OrbitStage::setChild(QWidget *child) {
    if (_child && _child != child) _child->deleteLater();
    _child = child;
    if (!child) return;
    child->setParent(this);
    // setParent() hides a widget, so it has to be shown again.
    child->show();
    // The stage has a fixed size and may get no further resize, so the child is centred now; the
    // handler ignores its event, which lets null through.
    resizeEvent(nullptr);
}

void OrbitStage::paintEvent(QPaintEvent *event) {
    // The picture is redrawn only when the orbit moved (not when a view
    // beneath repaints), on a pool thread: its many thin arcs would each be
    // handed to the pool in pieces otherwise.
    const QSizeF area(size());
    const qreal ratio = devicePixelRatioF();
    if (!keptPictureFits(_frame, area, ratio) || _framed != _painted) {
        clearKeptPicture(_frame, area, ratio);
        // The closure uses this local copy by reference, so paintOnPool() has to finish with it
        // before the block ends.
        const OrbitStagePainter params = _painted;
        paintOnPool(_frame, [&params, area](QPainter &painter) {
            QPainterCanvas canvas(painter);
            paintOrbitStage(canvas, area, params);
            paintOrbitStageHalo(canvas, area, params);
        });
        _framed = _painted;
    }
    drawKeptPicture(this, event->region(), _frame);
}

void OrbitStage::resizeEvent(QResizeEvent *) {
    if (!_child) return;
    // A plain widget without a layout has no valid hint, so its current size counts: the 96 px
    // icon in a 220 px stage lands at (220 − 96) / 2 = 62.
    const QSize hint = _child->sizeHint().isValid() ? _child->sizeHint() : _child->size();
    _child->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height());
}

OrbitThemeIcon::OrbitThemeIcon(const QString &icon, const QColor &color, QWidget *parent)
    : QWidget(parent), _icon(icon), _color(color) {
    setFixedSize(96, 96);
    setAttribute(Qt::WA_TranslucentBackground);
}

void OrbitThemeIcon::set(const QString &icon, const QColor &color) {
    _icon = icon;
    _color = color;
    // A new icon leaves size and ratio as they were, so keptPictureFits() would accept the old
    // picture; dropping it forces a redraw.
    _drawn = QImage();
    update();
}

void OrbitThemeIcon::paintEvent(QPaintEvent *event) {
    // The blurred glyph is costly and never changes between sets: drawn once.
    const qreal ratio = devicePixelRatioF();
    if (!keptPictureFits(_drawn, size(), ratio)) {
        clearKeptPicture(_drawn, size(), ratio);
        QPainter painter(&_drawn);
        _paintIcon(painter);
    }
    drawKeptPicture(this, event->region(), _drawn);
}

void OrbitThemeIcon::_paintIcon(QPainter &painter) const {
    QPainterCanvas canvas(painter);
    const QPointF c(48, 48);
    Paint disc = Paint::fill(_color);
    disc.shader = Shader::radialGradient(c, 48, {{0.0, withOpacity(_color, 0.3)}, {1.0, withOpacity(_color, 0.0)}});
    canvas.drawCircle(c, 48, disc);
    // The glyph's shadow: the glyph outline, blurred.
    const QFont font = Fonts::icons(46);
    QPainterPath glyph;
    const QRectF bounds = QFontMetricsF(font).tightBoundingRect(_icon);
    // addText() takes the start of the baseline, and the bounds are relative to that point.
    // Subtracting their centre puts the middle of the ink on c: a centre of (23, −20) gives a
    // start of (25, 68).
    glyph.addText(c - bounds.center(), font, _icon);
    Paint shadow = Paint::fill(withOpacity(_color, 0.8));
    shadow.blurSigma = blurSigmaFromRadius(22);
    canvas.drawPath(glyph, shadow);
    canvas.drawPath(glyph, Paint::fill(whiteAt(0.92)));
}

AmbientPulse::AmbientPulse(const QColor &color, QWidget *parent) : QWidget(parent), _color(color) {
    // Three dots of 5, 12 apart; their shadows lie outside the box.
    setFixedSize(kDot * 3 + kGap * 2, kDot);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *glow =
        new OverflowLayer(this, shadowReach(_dotShadow(_color, 1)), [this](QPainter &painter, const QRectF &box) {
            // Each step changes only how strong the glows are: one glow is
            // blurred once and drawn at each dot's opacity.
            const QImage &sprite = _glowSprite(painter.device()->devicePixelRatioF());
            const QMargins reach = shadowReach(_dotShadow(_color, 1));
            for (int i = 0; i < 3; ++i) {
                // _dotShadow() halves the dot's opacity, but the sprite is drawn without that, so
                // it is done here: a dot at 0.6 has its glow at 0.3.
                painter.setOpacity(ambientPulseOpacity(value(), i) / 2);
                painter.drawImage(_dotRect(box.topLeft(), i).topLeft() - QPointF(reach.left(), reach.top()), sprite);
            }
        });
    // The dots and their glow are painted separately, so each step has to refresh both.
    connect(&_steps, &AmbientAnimatedBuilder::stepped, this, [this, glow] {
        update();
        glow->refresh();
    });
    _clock.repeat();
}

QRectF AmbientPulse::_dotRect(QPointF origin, int index) {
    return QRectF(origin + QPointF(index * (kDot + kGap), 0), QSizeF(kDot, kDot));
}

const QImage &AmbientPulse::_glowSprite(qreal ratio) {
    const QMargins reach = shadowReach(_dotShadow(_color, 1));
    const QSize size = QSize(kDot, kDot).grownBy(reach);
    if (keptPictureFits(_glow, size, ratio)) return _glow;
    clearKeptPicture(_glow, size, ratio);
    QPainter painter(&_glow);
    QPainterCanvas canvas(painter);
    // At full strength: the dot's opacity is applied when it is drawn.
    canvas.drawBoxShadow(_dotRect(QPointF(reach.left(), reach.top()), 0), kDot / 2.0, _dotShadow(_color, 2));
    return _glow;
}

// An opacity of 2 cancels the halving and gives the full-strength glow for the sprite; 1 is passed
// where only the margins are wanted.
BoxShadow AmbientPulse::_dotShadow(const QColor &color, double opacity) {
    return BoxShadow{withOpacity(color, opacity / 2), 6, 0.5, QPointF()};
}

void AmbientPulse::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    for (int i = 0; i < 3; ++i)
        canvas.drawCircle(_dotRect(QPointF(), i).center(), kDot / 2.0,
                          Paint::fill(withOpacity(_color, ambientPulseOpacity(value(), i))));
}

OrbitEmptyState::OrbitEmptyState(const QColor &color, const QString &icon, const QString &title,
                                 const QString &subtitle, QWidget *parent)
    : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This stretch and the one of 4 below share the spare height 3 to 4: of 70 px, 30 go above the
    // stage and 40 beneath the title.
    column->addStretch(3);
    auto *stage = new OrbitStage(color, color, 220);
    stage->setChild(new OrbitThemeIcon(icon, color));
    column->addWidget(stage, 0, Qt::AlignHCenter);
    column->addSpacing(40);
    _subtitle =
        new StyledText(subtitle.toUpper(),
                       {.font = Fonts::text(12, QFont::Black), .color = withOpacity(color, 0.85), .letterSpacing = 4});
    _subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(_subtitle);
    column->addSpacing(14);
    _title = new StyledText(title, {.font = Fonts::text(36, QFont::Black), .color = Qt::white, .letterSpacing = -1});
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    column->addWidget(_title);
    column->addStretch(4);
    // The dots sit 76 above the bottom; their shadows spill into the spacing.
    column->addSpacing(12);
    column->addWidget(new AmbientPulse(color), 0, Qt::AlignHCenter);
    column->addSpacing(76);
}

OrbitSpinner::OrbitSpinner(const QColor &color, double size, QWidget *parent) : QWidget(parent), _color(color) {
    setFixedSize(qRound(size), qRound(size));
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&_spin, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&_pulse, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    _spin.repeat();
    _pulse.repeat(true);
}

void OrbitSpinner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    paintOrbitSpinner(canvas, QSizeF(size()), {_spin.value(), _pulse.value(), _color});
}

OrbitTrashIcon::OrbitTrashIcon(double progress, const QColor &color, double size, QWidget *parent)
    : PainterView<OrbitTrashPainter>(paintOrbitTrash, OrbitTrashPainter{progress, color}, parent) {
    setFixedSize(qRound(size), qRound(size));
}

void OrbitTrashIcon::setProgress(double progress) {
    // Starting from the present params keeps the colour; a progress of 1.2 is held to 1.
    auto next = params();
    next.progress = std::clamp(progress, 0.0, 1.0);
    setParams(next);
}

} // namespace cv::ui
