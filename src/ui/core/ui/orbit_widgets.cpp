/*
 * Widgets that paint animated orbit graphics, plus an empty-state screen assembled from three of
 * them. An animation controller's valueChanged leads to update(), and paintEvent wraps a QPainter
 * in a QPainterCanvas and draws from the current values. OrbitStage adds a step: it keeps the
 * parameters it last chose to paint, so a tick that changes nothing causes no repaint.
 */
#include "ui/core/ui/orbit_widgets.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/runtime/fonts.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

OrbitStage::OrbitStage(const QColor &color, const QColor &secondaryColor, double size, QWidget *parent)
    : QWidget(parent), _color(color), _secondary(secondaryColor), _spin(kSpinMs) {
    setFixedSize(qRound(size), qRound(size));
    setAttribute(Qt::WA_TranslucentBackground);
    _painted = params();
    connect(&_spin, &AnimationController::valueChanged, this, [this] {
        // Ticks whose parameters equal the painted ones stop here. The setters skip this test and
        // repaint at once.
        const auto next = params();
        if (next == _painted) return;
        _painted = next;
        update();
    });
    _spin.repeat();
}

OrbitStagePainter OrbitStage::params() const {
    // The offset is added to the running spin value, so the stage can be turned without disturbing
    // the controller.
    return OrbitStagePainter::forCollapse(_spin.value() + _spinOffset, _collapse, _color, _secondary);
}

void OrbitStage::setCollapse(double collapse) {
    _collapse = collapse;
    // paintEvent draws _painted, not params(), so without this line the update() below would show
    // the old state.
    _painted = params();
    update();
}

void OrbitStage::setSpinOffset(double turns) {
    _spinOffset = turns;
    _painted = params();
    update();
}

// The stage becomes the child's parent. A replaced child goes through deleteLater and so lives
// until control is back in the event loop, null just clears the stage, and passing the same child
// again only centres it anew.
void OrbitStage::setChild(QWidget *child) {
    if (_child && _child != child) _child->deleteLater();
    _child = child;
    if (!child) return;
    child->setParent(this);
    // setParent hides a widget, so it has to be shown again afterwards.
    child->show();
    // The handler ignores its argument, so null will do. The stage has a fixed size, so a later
    // resize event cannot be relied on to place the child.
    resizeEvent(nullptr);
}

void OrbitStage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    paintOrbitStage(canvas, QSizeF(size()), _painted);
    paintOrbitStageHalo(canvas, QSizeF(size()), _painted);
}

void OrbitStage::resizeEvent(QResizeEvent *) {
    if (!_child) return;
    // A child without a valid size hint keeps its present size. In a 220 px stage a 96 px child
    // lands at (220 - 96) / 2 = 62.
    const QSize hint = _child->sizeHint().isValid() ? _child->sizeHint() : _child->size();
    _child->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height());
}

OrbitThemeIcon::OrbitThemeIcon(const QString &icon, const QColor &color, QWidget *parent)
    : QWidget(parent), _icon(icon), _color(color) {
    // The centre (48, 48) and radius 48 in paintEvent depend on this size.
    setFixedSize(96, 96);
    setAttribute(Qt::WA_TranslucentBackground);
}

void OrbitThemeIcon::set(const QString &icon, const QColor &color) {
    _icon = icon;
    _color = color;
    update();
}

void OrbitThemeIcon::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    const QPointF c(48, 48);
    Paint disc = Paint::fill(_color);
    disc.shader = Shader::radialGradient(c, 48, {{0.0, withOpacity(_color, 0.3)}, {1.0, withOpacity(_color, 0.0)}});
    canvas.drawCircle(c, 48, disc);
    // The glyph's shadow: the glyph outline, blurred.
    const QFont font = Fonts::icons(46);
    QPainterPath glyph;
    const QRectF bounds = QFontMetricsF(font).tightBoundingRect(_icon);
    // addText takes the baseline origin, while the bounds are relative to that origin. Subtracting
    // their centre puts the middle of the visible glyph on c: with a bounds centre of (23, -19)
    // the origin becomes (25, 67).
    glyph.addText(c - bounds.center(), font, _icon);
    Paint shadow = Paint::fill(withOpacity(_color, 0.8));
    shadow.blurSigma = blurSigmaFromRadius(22);
    canvas.drawPath(glyph, shadow);
    canvas.drawPath(glyph, Paint::fill(whiteAt(0.92)));
}

AmbientPulse::AmbientPulse(const QColor &color, QWidget *parent) : QWidget(parent), _color(color), _clock(kPeriodMs) {
    // Three dots of 5, 12 apart, with room for their shadows.
    setFixedSize(5 * 3 + 12 * 2 + 24, 5 + 24);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&_clock, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    _clock.repeat();
}

void AmbientPulse::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    // At the fixed width of 63 the 39 px of dots start at 12. Each step of 17 is a dot plus its
    // gap, so they begin at 12, 29 and 46 and leave 12 px for the shadow on both sides.
    const double left = (width() - (5 * 3 + 12 * 2)) / 2.0;
    for (int i = 0; i < 3; ++i) {
        const double q = ambientPulseOpacity(_clock.value(), i);
        const QRectF dot(left + i * 17, (height() - 5) / 2.0, 5, 5);
        canvas.drawBoxShadow(dot, 2.5, BoxShadow{withOpacity(_color, q / 2), 6, 0.5, QPointF()});
        canvas.drawCircle(dot.center(), 2.5, Paint::fill(withOpacity(_color, q)));
    }
}

OrbitEmptyState::OrbitEmptyState(const QColor &color, const QString &icon, const QString &title,
                                 const QString &subtitle, QWidget *parent)
    : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Spare height is shared 3 to 4 with the stretch below the title, so the block sits a little
    // above the middle: 700 px split into 300 and 400.
    column->addStretch(3);
    auto *stage = new OrbitStage(color, color, 220);
    stage->setChild(new OrbitThemeIcon(icon, color));
    column->addWidget(stage, 0, Qt::AlignHCenter);
    column->addSpacing(40);
    _subtitle = new QLabel(subtitle.toUpper());
    _subtitle->setFont(Fonts::text(12, QFont::Black, 4));
    // HexArgb keeps the alpha in the style sheet; the default name() would drop it.
    _subtitle->setStyleSheet(QStringLiteral("color: %1").arg(withOpacity(color, 0.85).name(QColor::HexArgb)));
    _subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(_subtitle);
    column->addSpacing(14);
    _title = new QLabel(title);
    _title->setFont(Fonts::text(36, QFont::Black, -1));
    _title->setStyleSheet(QStringLiteral("color: white"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    column->addWidget(_title);
    column->addStretch(4);
    column->addWidget(new AmbientPulse(color), 0, Qt::AlignHCenter);
    column->addSpacing(64);
}

// The two controllers have lengths that do not divide evenly, 12,000 and 1,900, so the pulse meets
// a different angle on each turn. Both ask for update(), and Qt merges requests made before the
// next paint.
OrbitSpinner::OrbitSpinner(const QColor &color, double size, QWidget *parent)
    : QWidget(parent), _color(color), _spin(12'000), _pulse(1900) {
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

// Changes a copy of the current parameters, so the colour is kept. Values outside 0 to 1 are
// clamped: 1.3 becomes 1.
void OrbitTrashIcon::setProgress(double progress) {
    auto next = params();
    next.progress = std::clamp(progress, 0.0, 1.0);
    setParams(next);
}

} // namespace cv::ui
