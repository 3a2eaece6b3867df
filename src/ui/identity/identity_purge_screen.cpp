/*
 * Drives the purge page from one hold gesture to the jump into the onboarding. The button turns a
 * long press into start and end signals, which the screen passes to the controller; the
 * controller's notification starts or resets the hold animation, and each tick of that animation
 * is mirrored back as the hold progress the painters read. A completed hold locks the gesture,
 * waits a short pause and runs the delete. Success starts the collapse, whose end navigates away;
 * failure unlocks the gesture and resets the hold. The painting code reads the live values at
 * paint time.
 */
#include "ui/identity/identity_purge_screen.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/identity/identity_page_elements.h"
#include "ui/identity/paint_text.h"
#include "ui/kit/atmosphere_background.h"
#include "ui/kit/haptics.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"
#include "util/async.h"

namespace cv::identity {

using ui::kPi;
using ui::whiteAt;
using ui::withOpacity;

namespace {
constexpr int kBlack = 900;
const QString kFlameGlyph = QString(QChar(0xe80e));
const QString kFireGlyph = QString(QChar(0xef55));
const QColor kRed = ui::argb(0xFFEF4444);

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

// A layer that paints with the given function and lets input through.
class PaintLayer : public QWidget {
public:
    using Paint = std::function<void(QPainter &, const QRectF &)>;
    PaintLayer(Paint paint, QWidget *parent) : QWidget(parent), _paint(std::move(paint)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        _paint(painter, QRectF(rect()));
    }

private:
    Paint _paint;
};

// A circle with a border and, when glowAlpha > 0, a soft glow around it.
void paintGlowRing(QPainter &painter, QPointF centre, double diameter, const QColor &color, double alpha,
                   double borderWidth, double glowAlpha, double glowBlur) {
    const QRectF box(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    if (glowAlpha > 0) {
        ui::QPainterCanvas canvas(painter);
        canvas.drawBoxShadow(
            box, diameter / 2,
            {.color = withOpacity(color, glowAlpha), .blurRadius = glowBlur, .spread = 2, .offset = {0, 0}});
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(color, clamp01(alpha)), borderWidth));
    // Inset by half the pen width so the stroke's outer edge lies on the diameter: 136 wide with a
    // 3.5 border draws a path 132.5 wide.
    painter.drawEllipse(box.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2));
}
} // namespace

IdentityPurgeScreen::IdentityPurgeScreen(QColor accentColor, IdentityEndPorts ports, QWidget *parent)
    : QWidget(parent), _accent(std::move(accentColor)),
      _controller(chat::makeController<IdentityPurgeController>(std::move(ports))) {
    setObjectName(QStringLiteral("IdentityPurgeScreen"));
    _background = new ui::AtmosphereBackground(_accent, false, 0.4, this);
    auto *glow = new PaintLayer(
        [this](QPainter &painter, const QRectF &r) {
            const double progress = _controller->holdProgress();
            const double radius = (1.1 + 0.6 * progress) * std::min(r.width(), r.height());
            QRadialGradient gradient(r.center(), radius);
            gradient.setColorAt(0, withOpacity(_accent, 0.04 + 0.03 * _pulseController.value() + 0.14 * progress));
            gradient.setColorAt(1, withOpacity(_accent, 0));
            painter.fillRect(r, gradient);
        },
        this);
    glow->setObjectName(QStringLiteral("purgeAmbientGlow"));

    _content = new QWidget(this);
    _contentOpacity = new QGraphicsOpacityEffect(_content);
    _contentOpacity->setOpacity(1);
    // Left disabled until the collapse begins, so the content paints directly instead of through
    // an offscreen pixmap on every frame.
    _contentOpacity->setEnabled(false);
    _content->setGraphicsEffect(_contentOpacity);
    auto *page = new QVBoxLayout(_content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new IdentityTopNav(QStringLiteral("IDENTITY PURGE"), _content));
    page->addSpacing(16);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    column->addStretch(1);
    _core = new PaintLayer(
        [this](QPainter &painter, const QRectF &r) {
            const double p = _controller->holdProgress();
            // Turns the pulse into a smooth swing between 0 and 1 without a jump where the loop
            // restarts: 0.25 gives 1, 0.75 gives 0, and both 0 and 1 give 0.5.
            const double s = (std::sin(2 * kPi * _pulseController.value()) + 1) / 2;
            const double k = _instabilityController.value();
            const bool holding = _controller->isPurging();
            QPointF shift;
            double opacity = 1;
            if (holding) {
                // The shake grows with the square of the progress: at 0.5 it reaches 1.5 pixels
                // sideways and 1 vertically, at 1 it reaches 6 and 4. Unequal frequencies keep the
                // two axes from moving in step.
                shift = {std::sin(2 * kPi * 3.7 * k) * 6 * p * p, std::cos(2 * kPi * 2.3 * k + 1.1) * 4 * p * p};
                if (p > 0.55) opacity = clamp01(0.85 + 0.15 * std::sin(2 * kPi * 6.3 * k));
            }
            painter.setOpacity(opacity);
            painter.translate(shift);
            const QPointF c = r.center();
            ui::QPainterCanvas canvas(painter);
            // The orbit gets a 260 box centred on c; the origin must be put back afterwards
            // because the rings and the glyph below use c in widget coordinates.
            canvas.save();
            canvas.translate(c.x() - 130, c.y() - 130);
            paintPurgeOrbit(canvas, QSizeF(260, 260),
                            {.orbit = _orbitController.value(), .progress = p, .color = _accent});
            canvas.restore();
            paintGlowRing(painter, c, 136, _accent, 0.08 + 0.55 * p, 1 + 2.5 * p, 0.04 + 0.18 * p, 14 + 28 * p);
            paintGlowRing(painter, c, 172 + 10 * s, _accent, 0.04 + 0.08 * p, 0.8, 0, 0);
            const double iconSize = 46 + 5 * s + 12 * p;
            painter.setFont(ui::Fonts::icons(static_cast<int>(std::round(iconSize))));
            painter.setPen(withOpacity(_accent, 0.55 + 0.45 * p));
            painter.drawText(QRectF(c.x() - iconSize, c.y() - iconSize, 2 * iconSize, 2 * iconSize), Qt::AlignCenter,
                             kFlameGlyph);
        },
        _content);
    _core->setObjectName(QStringLiteral("purgeOrbitCore"));
    _core->setFixedSize(260, 260);
    column->addWidget(_core, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    _coreText = new PaintLayer(
        [this](QPainter &painter, const QRectF &r) {
            const double progress = _controller->holdProgress();
            const double alpha = _holdCompleted ? 1.0 : _controller->isPurging() ? 0.55 + 0.45 * progress : 0.92;
            paintText(painter, QRectF(r.left(), r.top(), r.width(), 30), coreText(), {22, kBlack, 1.5, whiteAt(alpha)});
            const TextLook note{12, 400, 0.3, whiteAt(0.2)};
            paintText(painter, QRectF(r.left(), r.top() + 40, r.width(), 20),
                      QStringLiteral("Your zemi, connections and all chats"), note);
            paintText(painter, QRectF(r.left(), r.top() + 60, r.width(), 20),
                      QStringLiteral("will be permanently erased."), note);
        },
        _content);
    _coreText->setObjectName(QStringLiteral("purgeCoreText"));
    _coreText->setFixedHeight(82);
    column->addWidget(_coreText);
    column->addStretch(1);
    _hold = new IdentityPurgeHoldButton(this, _content);
    column->addWidget(_hold, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    page->addLayout(column, 1);

    _collapse = new ui::PainterView<PurgeCollapsePainter>(paintPurgeCollapse, {.progress = 0, .color = _accent}, this);
    _collapse->hide();
    _toast = new ui::ZemiToast(QMargins(20, 0, 20, 100), this);
    _toasts = new ui::ToastController(this);
    _toasts->attach(_toast);

    _controller->addListener([this] { _onControllerChanged(); });
    // Both handlers ignore the gesture once the hold completed: letting go during the pause or the
    // delete must not cancel a purge that is already due.
    connect(_hold, &IdentityPurgeHoldButton::longPressStarted, this, [this] {
        if (!_holdCompleted) _controller->startPurging();
    });
    connect(_hold, &IdentityPurgeHoldButton::longPressEnded, this, [this] {
        if (!_holdCompleted) _controller->stopPurging();
    });
    connect(&_holdController, &ui::AnimationController::valueChanged, this, &IdentityPurgeScreen::_onHoldTick);
    connect(&_holdController, &ui::AnimationController::statusChanged, this, [this](ui::AnimationStatus status) {
        if (status == ui::AnimationStatus::completed) _onHoldCompleted();
    });
    for (ui::AnimationController *frames : {&_orbitController, &_pulseController, &_instabilityController})
        connect(frames, &ui::AnimationController::valueChanged, this, &IdentityPurgeScreen::_redraw);
    glow->connect(&_pulseController, &ui::AnimationController::valueChanged, glow, qOverload<>(&QWidget::update));
    connect(&_contentFade, &ui::AnimationController::valueChanged, this,
            [this](double value) { _contentOpacity->setOpacity(1 - value); });
    connect(&_transitionController, &ui::AnimationController::valueChanged, this,
            [this](double value) { _collapse->setParams({.progress = value, .color = _accent}); });
    // Navigation waits for the collapse to finish; navigateHome then uses the token the controller
    // stored before it reported the purge.
    connect(&_transitionController, &ui::AnimationController::statusChanged, this, [this](ui::AnimationStatus status) {
        if (status == ui::AnimationStatus::completed) _controller->navigateHome();
    });
    _orbitController.repeat();
    _pulseController.repeat();
}

IdentityPurgeScreen::~IdentityPurgeScreen() {
    // Expired first, so a purge still awaiting the server finds the screen gone when it resumes.
    // The pause timer is cancelled so its callback cannot start a purge for a screen being
    // destroyed.
    _lifetime.expire();
    if (_pause) Clock::instance().cancel(_pause);
    _toasts->dismiss();
    _controller->dispose();
}

QString IdentityPurgeScreen::coreText() const {
    // Checked first because the controller still reports purging while the pause and the delete
    // run.
    if (_holdCompleted) return QStringLiteral("PURGING...");
    if (_controller->isPurging() && _controller->holdProgress() > 0.5) return QStringLiteral("FADING OUT...");
    return QStringLiteral("THE NIGHT ENDS HERE.");
}

QString IdentityPurgeScreen::toastMessage() const {
    const auto &current = _toasts->current();
    return current ? current->message : QString();
}

// Brings the animations in line with the controller's flags after a notification, and once more by
// hand after a failed delete. Repeated calls in one state restart neither a running hold nor a
// begun collapse.
void IdentityPurgeScreen::_onControllerChanged() {
    const bool purging = _controller->isPurging();
    const bool purged = _controller->isPurged();
    if (purging && !_holdController.isAnimating() && !purged && !_holdCompleted) {
        _lastHapticStep = 0;
        _holdController.forward(0.0);
    }
    if (purging && !_instabilityController.isAnimating()) _instabilityController.repeat();
    // Back to idle after an early release or a failed delete. While _holdCompleted is set this is
    // skipped, so the full ring stays up during the pause and the delete.
    if (!purging && !purged && !_holdCompleted) {
        _holdController.stop();
        _holdController.setValue(0);
        _instabilityController.stop();
        _instabilityController.setValue(0);
    }
    if (purged && !_collapsing) {
        _collapsing = true;
        // The effect has to be on before the fade starts, or the content would stay fully visible
        // under the collapse.
        _contentOpacity->setEnabled(true);
        _contentFade.forward(0.0);
        _collapse->show();
        _collapse->raise();
        _transitionController.forward(0.0);
    }
    _redraw();
}

void IdentityPurgeScreen::_onHoldTick(double value) {
    _controller->setHoldProgress(value);
    // Ten steps over the hold, with one click at most per tick: 0.37 gives step 3 and clicks if
    // the last step was 2. A tick that jumps from 0.18 to 0.42 goes from step 1 to 4 with a single
    // click.
    const int step = static_cast<int>(std::floor(10 * value));
    if (step > _lastHapticStep) {
        ui::haptics::selectionClick();
        _lastHapticStep = step;
    }
    _redraw();
}

void IdentityPurgeScreen::_onHoldCompleted() {
    if (_holdCompleted || !_controller->isPurging()) return;
    // Set before the pause, since it is what makes the screen ignore a release and the button
    // refuse a new press.
    _holdCompleted = true;
    _redraw();
    _pause = Clock::instance().schedule(
        kPauseMs,
        [this] {
            // Forgotten once it fired, so the destructor does not cancel a timer that is no longer
            // pending.
            _pause = 0;
            startDetached(_runPurge(), QStringLiteral("Purge identity"));
        },
        this);
}

QCoro::Task<void> IdentityPurgeScreen::_runPurge() {
    const LifetimeToken lifetime = _lifetime.token();
    // An own reference, so the controller outlives the screen for as long as the delete is
    // awaited.
    const std::shared_ptr<IdentityPurgeController> controller = _controller;
    const bool deleted = co_await controller->executePurge();
    // No member may be touched once the screen is gone. On success nothing is left to do here: the
    // controller's notification has already started the collapse.
    if (!lifetime.alive() || deleted) co_return;
    // The hold may be tried again; the failure is said, never passed over.
    _holdCompleted = false;
    _toasts->show(
        ui::ZemiToastData(QString::fromLatin1(IdentityPurgeController::kPurgeFailedMessage), ui::ZemiToastType::error),
        kToastMs);
    // The toast's height depends on its text, so the geometry is worked out again for the new
    // message.
    resizeEvent(nullptr);
    // The controller already notified when the delete failed, but _holdCompleted was still set
    // then and the reset was skipped; this second call performs it.
    _onControllerChanged();
}

void IdentityPurgeScreen::_redraw() {
    _core->update();
    _coreText->update();
    _hold->update();
}

void IdentityPurgeScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void IdentityPurgeScreen::resizeEvent(QResizeEvent *event) {
    // Null when _runPurge calls this only to lay out again; the base class gets real events only.
    if (event) QWidget::resizeEvent(event);
    _background->setGeometry(rect());
    for (QWidget *layer : findChildren<QWidget *>(QStringLiteral("purgeAmbientGlow"), Qt::FindDirectChildrenOnly))
        layer->setGeometry(rect());
    _content->setGeometry(rect());
    _collapse->setGeometry(rect());
    const int toastHeight = _toast->heightForWidth(width());
    _toast->setGeometry(0, height() - toastHeight, width(), toastHeight);
    _toast->raise();
}

// ---- hold control ---------------------------------------------------------

IdentityPurgeHoldButton::IdentityPurgeHoldButton(const IdentityPurgeScreen *screen, QWidget *parent)
    : QWidget(parent), _screen(screen) {
    setObjectName(QStringLiteral("purgeHoldButton"));
    setFixedSize(240, 200);
    setCursor(Qt::PointingHandCursor);
}

IdentityPurgeHoldButton::~IdentityPurgeHoldButton() { _cancelPress(); }

// A square centred on the painted control: at width 240 it spans x from 47 to 193, around the
// centre at 120, 73 that paintEvent uses.
QRect IdentityPurgeHoldButton::pressArea() const { return {width() / 2 - 73, 0, 146, 146}; }

void IdentityPurgeHoldButton::_cancelPress() {
    if (_pressTimer) Clock::instance().cancel(_pressTimer);
    _pressTimer = 0;
}

void IdentityPurgeHoldButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !pressArea().contains(event->position().toPoint())) return;
    if (_screen->holdCompleted() || _screen->isCollapsing()) return;
    _cancelPress();
    _pressTimer = Clock::instance().schedule(
        kLongPressMs,
        [this] {
            _pressTimer = 0;
            // Set only when the long press is reached; an earlier release finds it false and emits
            // nothing. The 500 ms come before the screen's own hold time, which starts with the
            // signal.
            _holding = true;
            emit longPressStarted();
        },
        this);
}

void IdentityPurgeHoldButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _cancelPress();
    if (!_holding) return;
    _holding = false;
    emit longPressEnded();
}

void IdentityPurgeHoldButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double v = _screen->holdValue();
    const bool done = _screen->holdCompleted();
    const bool active = _screen->controller()->isPurging() || done;
    const QPointF c(width() / 2.0, 73);
    // Grows from 128 to 146. The shadow's box is 20 smaller on each side and its corner radius is
    // half its width, so it stays a circle: 128 gives a box of 88 with radius 44.
    const double glowDiameter = 128 + 18 * v;
    if (active) {
        ui::QPainterCanvas canvas(painter);
        canvas.drawBoxShadow(QRectF(c.x() - glowDiameter / 2, c.y() - glowDiameter / 2, glowDiameter, glowDiameter) -
                                 QMarginsF(20, 20, 20, 20),
                             glowDiameter / 2 - 20,
                             {.color = withOpacity(kRed, done ? 0.45 : 0.25 * v),
                              .blurRadius = done ? 40 : 20 + 20 * v,
                              .spread = 0,
                              .offset = {0, 0}});
    }
    {
        ui::QPainterCanvas canvas(painter);
        canvas.save();
        canvas.translate(c.x() - 56, c.y() - 56);
        paintHoldProgress(canvas, QSizeF(112, 112), {.progress = done ? 1.0 : v, .done = done});
        canvas.restore();
    }
    const QRectF core(c.x() - 41, c.y() - 41, 82, 82);
    QColor fill = whiteAt(0.025);
    QPen border(whiteAt(0.07), 1.5);
    if (done) {
        fill = withOpacity(kRed, 0.22);
        border = QPen(withOpacity(kRed, 0.9), 2);
    } else if (active) {
        fill = withOpacity(kRed, 0.06 + 0.14 * v);
        border = QPen(withOpacity(kRed, 0.35 + 0.45 * v), 1.5);
    }
    painter.setBrush(fill);
    painter.setPen(border);
    painter.drawEllipse(
        core.adjusted(border.widthF() / 2, border.widthF() / 2, -border.widthF() / 2, -border.widthF() / 2));
    painter.setFont(ui::Fonts::icons(done ? 32 : 28));
    painter.setPen(done ? kRed : active ? withOpacity(kRed, 0.55 + 0.45 * v) : whiteAt(0.18));
    painter.drawText(core, Qt::AlignCenter, done ? kFireGlyph : kFlameGlyph);

    // The control's centre at 73 puts the first line at 151; the second starts at 177 and ends at
    // 191, inside the fixed height of 200.
    double y = c.y() + 64 + 14;
    paintText(painter, QRectF(0, y, width(), 14),
              done ? QStringLiteral("DESTROYING...") : QStringLiteral("HOLD TO DESTROY"),
              {9, kBlack, 3.5, done ? withOpacity(kRed, 0.7) : whiteAt(0.12)});
    y += 14 + 12;
    // Hidden up to 0.18 of the hold, then fades in over the next 0.3: 0.33 gives half, 0.48 and
    // beyond full.
    const double warningOpacity = done ? 1.0 : v > 0.18 ? clamp01((v - 0.18) / 0.3) : 0.0;
    if (warningOpacity > 0) {
        painter.setOpacity(warningOpacity);
        paintText(painter, QRectF(0, y, width(), 14), QStringLiteral("IDENTITY WILL BE DESTROYED"),
                  {9, kBlack, 2.5, withOpacity(kRed, done ? 1.0 : 0.45 + 0.55 * v)});
        painter.setOpacity(1);
    }
}

} // namespace cv::identity
