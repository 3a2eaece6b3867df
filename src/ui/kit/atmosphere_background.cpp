/*
 * Draws moving backdrops from a looping clock: the clock drives a stepper, each new step asks for
 * a repaint, and painting reads the stepped value. AtmosphereBackground fixes its mode at
 * construction and keeps its picture in a CachedLayer, so a change has to invalidate the layer
 * before update(), or the old pixels are shown again. ZemiBackground keeps no layer and paints
 * straight onto the widget.
 */
#include "ui/kit/atmosphere_background.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>

#include "ui/kit/painters/background_painters.h"
#include "ui/kit/painters/background_raster.h"
#include "ui/kit/themes/time_of_day_service.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

// The time-of-day flag wins when an accent is given as well. With neither, no clock or stepper is
// created, so shared code has to allow for both being null.
AtmosphereBackground::AtmosphereBackground(std::optional<QColor> accentColor, bool timeOfDay, double dim,
                                           QWidget *parent)
    : QWidget(parent), _accent(accentColor), _dim(dim),
      _layer([this](Canvas &canvas, QSizeF size) { _renderLayers(canvas, size); }, true, kRenderScale) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The clock of the time-of-day mode exists only when asked for at creation.
    if (timeOfDay) {
        _mode = Mode::timeOfDay;
        _clock = new AnimationController(kAuroraLoopMs, this);
        _stepper = new AmbientAnimatedBuilder(_clock, kAuroraSteps, this);
        _palette = new TimeOfDayBuilder(TimeOfDayService::instance(), this);
        connect(_palette, &TimeOfDayBuilder::paletteChanged, this, [this] {
            // A new palette also changes the base colour and the scrim, so the whole layer is due,
            // not just auroraRegion().
            _layer.invalidate();
            update();
        });
        // Redrawn up to 24 times a second: written straight into the cache's
        // pixels rather than through the canvas (the same picture).
        _layer.setRasterRender([this](QImage &image, const QRect &area, QSizeF size) {
            rasterAuroraScene(image, area, size, {_stepper->value(), _palette->palette()}, _dim);
        });
    } else if (_accent) {
        _mode = Mode::accent;
        _clock = new AnimationController(kMeshLoopMs, this);
        _stepper = new AmbientAnimatedBuilder(_clock, kMeshSteps, this);
        connect(&BackgroundVariantService::instance(), &BackgroundVariantService::variantChanged, this, [this] {
            _layer.invalidate();
            update();
        });
    } else {
        _mode = Mode::plain;
    }
    if (_stepper) {
        connect(_stepper, &AmbientAnimatedBuilder::stepped, this, [this] {
            if (_mode == Mode::timeOfDay) {
                // Only the part the bands reach changes; the rest of the
                // background and the content over it are not repainted.
                const QRectF region = auroraRegion(QSizeF(size()));
                // The cache and the widget are given the same region; toAlignedRect() rounds
                // outwards, so no partly covered row is missed.
                _layer.invalidate(region);
                update(region.toAlignedRect());
            } else {
                _layer.invalidate();
                update();
            }
        });
        _clock->repeat();
    }
}

AtmosphereBackground::~AtmosphereBackground() {
    // The clock is a child, deleted only by the QWidget destructor after _layer is gone; stopping
    // it here ends the motion while the members still exist.
    if (_clock) _clock->stop();
}

void AtmosphereBackground::setContent(QWidget *content) {
    if (_content && _content != content) _content->deleteLater();
    _content = content;
    if (!content) return;
    // setParent() hides a widget that gets a new parent, hence the show() below.
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
}

// Changes the colour but not the mode: a plain background stores it and stays black.
void AtmosphereBackground::setAccentColor(const QColor &color) {
    if (_accent == color) return;
    _accent = color;
    _layer.invalidate();
    update();
}

double AtmosphereBackground::steppedValue() const { return _stepper ? _stepper->value() : 0.0; }

void AtmosphereBackground::_renderLayers(Canvas &canvas, QSizeF size) const {
    const QRectF area(QPointF(0, 0), size);
    switch (_mode) {
    case Mode::timeOfDay: {
        const TimePalette palette = _palette->palette();
        canvas.drawRect(area, Paint::fill(palette.background));
        paintAurora(canvas, size, {_stepper->value(), palette});
        // Drawn last, so it darkens the bands too. A dim of 1.0 passes the palette's three
        // strengths on unchanged.
        paintScrim(canvas, size, palette.background, palette.scrimTop * _dim, palette.scrimMiddle * _dim,
                   palette.scrimBottom * _dim);
        break;
    }
    case Mode::accent:
        canvas.drawRect(area, Paint::fill(Qt::black));
        // Dereferencing _accent is sound here: this mode is chosen only when it holds a colour,
        // and nothing clears it later.
        paintMesh(canvas, size, {_stepper->value(), *_accent, BackgroundVariantService::instance().variant()});
        // With dim 0.4 the three strengths become 0.112, 0.176 and 0.264.
        paintScrim(canvas, size, Qt::black, 0.28 * _dim, 0.44 * _dim, 0.66 * _dim);
        break;
    case Mode::plain:
        canvas.drawRect(area, Paint::fill(Qt::black));
        break;
    }
}

// For a height of 1000 the lowest band ends at 590 and the region at 602, which leaves room for
// rounding at the edge.
QRectF AtmosphereBackground::auroraRegion(QSizeF size) {
    // Below its gradient's end (the lowest at 0.59 of the height) every band is
    // transparent, so the aurora's motion never changes the rest.
    return QRectF(0, 0, size.width(), std::ceil(size.height() * 0.6) + 2);
}

void AtmosphereBackground::paintLayers(Canvas &canvas, QSizeF size) const { _renderLayers(canvas, size); }

void AtmosphereBackground::paintEvent(QPaintEvent *event) { _layer.paint(this, event->region()); }

void AtmosphereBackground::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    _layer.release();
}

void AtmosphereBackground::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The old dirty region was measured for the former size, so it is dropped along with the
    // picture.
    _layer.invalidate();
    if (_content) _content->setGeometry(rect());
}

ZemiBackground::ZemiBackground(const QColor &color, QWidget *parent)
    : QWidget(parent), _color(color), _clock(new AnimationController(kLoopMs, this)),
      _stepper(new AmbientAnimatedBuilder(_clock, kSteps, this)) {
    // Lets mouse events through to whatever lies beneath the orbs.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // update() is overloaded; the empty qOverload picks the one without arguments, which repaints
    // the whole widget.
    connect(_stepper, &AmbientAnimatedBuilder::stepped, this, qOverload<>(&QWidget::update));
    _clock->repeat();
}

void ZemiBackground::setColor(const QColor &color) {
    if (color == _color) return;
    _color = color;
    update();
}

// The orbs are drawn straight from their cached sprites: cheaper than keeping
// a translucent full-size layer.
void ZemiBackground::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    paintZemiOrbs(canvas, QSizeF(size()), {_stepper->value(), _color});
}

} // namespace cv::ui
