/*
 * Plays the celebration as two layers, a painted effect and a label, both driven by one animation
 * value. Each value change runs _tick(), which passes progress and orbit to the painter, fades and
 * places the label, and queues a fresh measurement of the target. When that measurement finds the
 * orbit has moved, it stores it and ticks again. Completion and dismiss() share the _finished
 * flag, so finished is emitted once whichever comes first.
 */
#include "ui/chatkit/widgets/match_celebration.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"

namespace cv::ui {

namespace {

// Fades the whole painting by the envelope; save and restore keep that opacity from reaching later
// drawing.
void paintWithEnvelope(Canvas &canvas, QSizeF size, const MatchCelebrationPainter &params) {
    const double opacity = celebration::envelope(params.progress);
    if (opacity <= 0) return;
    canvas.save();
    canvas.multiplyOpacity(opacity);
    paintMatchCelebration(canvas, size, params);
    canvas.restore();
}

double labelProgress(double v) { return std::clamp((v - 0.62) / 0.38, 0.0, 1.0); }

} // namespace

// A null animation leaves progress at 0, and a null target or missing radius leaves the orbit
// unset. The label is created after the painting, so it stacks above it.
MatchCelebration::MatchCelebration(AnimationController *animation, QColor own, QColor partner, int variant,
                                   QWidget *target, std::optional<double> orbitRadius, QWidget *parent)
    : QWidget(parent), _animation(animation), _own(own), _partner(partner), _variant(variant), _target(target),
      _orbitRadius(orbitRadius), _painting(new PainterView<MatchCelebrationPainter>(paintWithEnvelope, {}, this)),
      _label(new QWidget(this)),
      _title(new StyledText(QStringLiteral("ZEMIED"),
                            {.font = Fonts::text(44, QFont::Black), .color = Qt::white, .letterSpacing = 10})),
      _subtitle(new StyledText(QStringLiteral("IT'S A MATCH"),
                               {.font = Fonts::text(12, QFont::Black), .color = whiteAt(0.4), .letterSpacing = 4})) {
    // Touches pass through to the screen.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(_label);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _title->setAlignment(Qt::AlignCenter);
    _subtitle->setAlignment(Qt::AlignCenter);
    // _tick() casts the title's effect back to this type, so replacing it with another kind of
    // effect needs a change there too.
    auto *glow = new QGraphicsDropShadowEffect(_title);
    glow->setOffset(0, 0);
    glow->setBlurRadius(28);
    _title->setGraphicsEffect(glow);
    column->addWidget(_title);
    column->addWidget(_subtitle);
    _label->adjustSize();
    if (_target) _target->installEventFilter(this);
    if (_animation) {
        connect(_animation, &AnimationController::valueChanged, this, [this] { _tick(); });
        connect(_animation, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
            if (status == AnimationStatus::completed && !_finished) {
                _finished = true;
                emit finished();
            }
        });
    }
    // Sets colours and label position for the starting value, before the animation reports any
    // change.
    _tick();
}

MatchCelebration *MatchCelebration::play(QWidget *host, QColor own, QColor partner, int variant, QWidget *target,
                                         std::optional<double> orbitRadius, qint64 durationMs) {
    // Created without a parent because the overlay's constructor needs it first; the overlay
    // adopts it just below.
    auto *animation = new AnimationController(durationMs);
    auto *overlay = new MatchCelebration(animation, own, partner, variant, target, orbitRadius, host);
    animation->setParent(overlay);
    overlay->setGeometry(host->rect());
    host->installEventFilter(overlay);
    // Connected before the animation starts, so its end cannot be missed. Deletion is deferred
    // because the signal comes from the overlay itself.
    connect(overlay, &MatchCelebration::finished, overlay, [overlay] {
        overlay->hide();
        overlay->deleteLater();
    });
    overlay->show();
    overlay->raise();
    animation->forward(0.0);
    return overlay;
}

void MatchCelebration::dismiss() {
    if (_animation) _animation->stop();
    hide();
    if (!_finished) {
        _finished = true;
        emit finished();
    }
}

double MatchCelebration::progress() const { return _animation ? _animation->value() : 0; }

double MatchCelebration::opacity() const { return celebration::envelope(progress()); }

// Fades in over the first 16% of the label's clock, progress 0.62 to about 0.68, and is scaled by
// the envelope so it follows the painting's opacity.
double MatchCelebration::titleOpacity() const {
    return std::clamp(labelProgress(progress()) / 0.16, 0.0, 1.0) * opacity();
}

// Starts a little after the title: label clock 0.1 to 0.28, which is progress 0.658 to about
// 0.726.
double MatchCelebration::subtitleOpacity() const {
    return std::clamp((labelProgress(progress()) - 0.1) / 0.18, 0.0, 1.0) * opacity();
}

QRect MatchCelebration::labelRect() const { return _label->geometry(); }

void MatchCelebration::_tick() {
    const double v = progress();
    _painting->setParams(
        MatchCelebrationPainter{.progress = v, .own = _own, .partner = _partner, .variant = _variant, .orbit = _orbit});
    const QColor m = celebration::mixed(_own, _partner);
    _title->setColor(whiteAt(titleOpacity()));
    static_cast<QGraphicsDropShadowEffect *>(_title->graphicsEffect())->setColor(withOpacity(m, 0.55 * titleOpacity()));
    _subtitle->setColor(whiteAt(0.4 * subtitleOpacity()));
    _placeLabel();
    // Measuring on each tick also catches moves of the target's ancestors, which send the target
    // itself no move event.
    _scheduleResolve();
}

void MatchCelebration::setKeepClear(QList<QWidget *> readable) {
    _keepClear.clear();
    for (QWidget *widget : readable)
        _keepClear.append(widget);
    _placeLabel();
}

bool MatchCelebration::_coversReadable(const QRect &label) const {
    for (const QPointer<QWidget> &widget : _keepClear) {
        // Deleted and hidden widgets block nothing, and those in another window share no
        // coordinates with the overlay.
        if (!widget || !widget->isVisible() || widget->window() != window()) continue;
        const QRect box(widget->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0)), widget->size());
        if (box.intersects(label)) return true;
    }
    return false;
}

// With an orbit centred at y 200 with radius 60, a label 80 high and an overlay 800 high, the tops
// tried are 304, 160 and 480. If none fits, the first is used.
void MatchCelebration::_placeLabel() {
    const QSize hint = _label->sizeHint();
    const double rise = (1 - celebration::easeOutCubic(labelProgress(progress()))) * 16;
    // Tops to try, in order: below the orbit, centred on it, the lower part.
    QList<double> tops;
    if (_orbit) {
        tops << _orbit->center.y() + _orbit->radius + 44;
        tops << _orbit->center.y() - hint.height() / 2.0;
    }
    tops << 0.65 * height() - hint.height() / 2.0;
    const int left = (width() - hint.width()) / 2;
    double top = tops.first();
    for (const double candidate : tops) {
        // The whole way it rises, and inside the overlay.
        const QRect path(left, static_cast<int>(std::floor(candidate)), hint.width(), hint.height() + 16);
        if (rect().contains(path) && !_coversReadable(path)) {
            top = candidate;
            break;
        }
    }
    _label->setGeometry(left, static_cast<int>(std::lround(top + rise)), hint.width(), hint.height());
}

void MatchCelebration::_scheduleResolve() {
    // After layout, never during it: one queued look per turn.
    if (_resolveQueued || !_target || !_orbitRadius) return;
    _resolveQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before resolving, because _resolveOrbit() may call _tick(), whose own request
        // would otherwise be dropped.
        _resolveQueued = false;
        _resolveOrbit();
    });
}

void MatchCelebration::_resolveOrbit() {
    // Positions are compared only while both widgets are visible; otherwise the last orbit stays
    // and a later tick looks again.
    if (!_target || !_orbitRadius || !isVisible() || !_target->isVisible()) return;
    if (_target->window() != window()) return;
    const QPointF centerInWindow =
        QPointF(_target->mapTo(window(), QPoint(0, 0))) + QPointF(_target->width() / 2.0, _target->height() / 2.0);
    // The painter draws in its own coordinates, so the centre is moved from the window's into the
    // painting's.
    const QPointF center = centerInWindow - QPointF(_painting->mapTo(window(), QPoint(0, 0)));
    const CelebrationOrbit resolved{center, *_orbitRadius};
    // Moves of a pixel or less are not worth a repaint.
    const bool changed =
        !_orbit || QLineF(_orbit->center, center).length() > 1 || std::abs(_orbit->radius - resolved.radius) > 1;
    // This return also ends the cycle of tick, queued look and tick once the target stays put.
    if (!changed) return;
    _orbit = resolved;
    _tick();
}

void MatchCelebration::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // No layout manages the painting, so it is sized by hand. The target's place relative to the
    // overlay may have changed too, hence the new look at the orbit.
    _painting->setGeometry(rect());
    _placeLabel();
    _scheduleResolve();
}

bool MatchCelebration::eventFilter(QObject *watched, QEvent *event) {
    // Following the host goes through setGeometry(), so resizeEvent() does the rest. The event is
    // passed on, leaving the watched widget's own handling intact.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    if (watched == _target && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) _scheduleResolve();
    return QWidget::eventFilter(watched, event);
}

} // namespace cv::ui
