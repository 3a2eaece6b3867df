/*
 * Builds the widgets the dashboard screen is put together from and paints most of them by hand.
 * TapArea keeps the result of a paint function as a picture, and the top bar and the identity
 * module hand it new functions when the accent changes. The module and the badges run their
 * animations from the application clock, so separate instances start in step. Data comes in
 * through setAccent, setIdentity and setState, while taps leave as signals; apart from the
 * countdown text, nothing here asks the controller for data.
 */
#include "ui/dashboard/dashboard_parts.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "tutorial/tutorial_scope.h"
#include "ui/dashboard/dashboard_controller.h"
#include "ui/identity/paint_text.h"
#include "ui/kit/painters/orbit_painting.h"
#include "ui/kit/zemi_chip.h"
#include "ui/kit/zemi_image.h"
#include "ui/runtime/curves.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/kept_picture.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/runtime/styled_text.h"
#include "util/clock.h"

namespace cv::dashboard {

using identity::paintText;
using identity::TextLook;
using ui::whiteAt;
using ui::withOpacity;

namespace {
// The weight used in the text looks below, the same value as QFont::Black in Qt 6.
constexpr int kBlack = 900;
const QString kSettingsGlyph = QString(QChar(0xe8b8));
const QString kEditGlyph = QString(QChar(0xe3c9));
const QString kPersonGlyph = QString(QChar(0xe7fd));
} // namespace

// The paint may be null: the area then draws nothing but still reports taps. The owners below use
// this to create the control first and give it a paint once the accent is known.
TapArea::TapArea(Paint paint, QWidget *parent) : QWidget(parent), _paint(std::move(paint)) {
    setCursor(Qt::PointingHandCursor);
}

void TapArea::setPaint(Paint paint) {
    _paint = std::move(paint);
    // Dropping the kept picture is what makes the new paint show. Size and pixel ratio are usually
    // unchanged, so the check in paintEvent would otherwise accept the old picture.
    _drawn = QImage();
    update();
}

void TapArea::paintEvent(QPaintEvent *event) {
    if (!_paint) return;
    // Drawn once and kept: the avatar frame's glow is costly, and the orbit
    // turning over it repaints it at every step.
    const qreal ratio = devicePixelRatioF();
    // A resize or a move to a screen with another pixel ratio makes the picture due again. The
    // paint function must therefore depend on nothing but its captures and the rectangle; a change
    // in anything else has to come through setPaint.
    if (!ui::keptPictureFits(_drawn, size(), ratio)) {
        ui::clearKeptPicture(_drawn, size(), ratio);
        QPainter painter(&_drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        _paint(painter, QRectF(rect()));
    }
    ui::drawKeptPicture(this, event->region(), _drawn);
}

void TapArea::mouseReleaseEvent(QMouseEvent *event) {
    // The tap counts on release, so a press that slides off the control before the button goes up
    // does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped();
}

// ---- top bar --------------------------------------------------------------

DashboardTopBar::DashboardTopBar(DashboardController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller), _countdown(new ui::StyledText({}, {}, this)),
      _safe(new TapArea(nullptr, this)), _settings(new TapArea(nullptr, this)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 40, 0, 0);
    auto *times = new QVBoxLayout;
    times->setSpacing(4);
    auto *caption = new ui::StyledText(QStringLiteral("SESSION REMAINING"),
                                       {.font = ui::Fonts::text(10, QFont::Black, 2.5), .color = whiteAt(0.45)}, this);
    times->addWidget(caption);
    // With digits of equal width the countdown does not shift sideways as it runs. The style hint
    // picks another monospaced font where the named one is missing.
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(22);
    mono.setWeight(QFont::Bold);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    _countdown->setStyle({.font = mono, .color = Qt::white});
    _countdown->setObjectName(QStringLiteral("dashboardCountdown"));
    times->addWidget(_countdown);
    row->addLayout(times);
    row->addStretch(1);
    _safe->setObjectName(QStringLiteral("dashboardSafeChip"));
    _safe->setFixedSize(64, 30);
    tutorial::TutorialAnchor::place(_safe, QStringLiteral("safe"));
    row->addWidget(_safe);
    row->addSpacing(12);
    _settings->setObjectName(QStringLiteral("dashboardSettingsButton"));
    _settings->setFixedSize(40, 40);
    row->addWidget(_settings);
    // This paint does not use the accent, so it is set once here. The SAFE chip does use it and
    // stays blank until setAccent is called.
    _settings->setPaint([](QPainter &painter, const QRectF &r) {
        painter.setFont(ui::Fonts::icons(22));
        painter.setPen(whiteAt(0.7));
        painter.drawText(r, Qt::AlignCenter, kSettingsGlyph);
    });
    if (_controller) {
        // The text has to be set by hand at the start: for a permanent identity the remaining time
        // stays 0, so remainingChanged never comes.
        _countdown->setText(_controller->formattedDuration());
        // The countdown is the only part that follows every second.
        connect(_controller, &DashboardController::remainingChanged, _countdown, [this] {
            // The QPointer turns null when the controller is destroyed, so the bar may outlive it.
            if (_controller) _countdown->setText(_controller->formattedDuration());
        });
    }
}

void DashboardTopBar::setAccent(const QColor &accent) {
    _accent = accent;
    // An edited identity can change the text, for example to UNLIMITED, without remainingChanged
    // being emitted, so it is read again here.
    if (_controller) _countdown->setText(_controller->formattedDuration());
    _safe->setPaint([accent](QPainter &painter, const QRectF &r) {
        painter.setBrush(withOpacity(accent, 0.08));
        painter.setPen(QPen(withOpacity(accent, 0.45), 1));
        // The half-pixel inset keeps the one-pixel outline inside the control, and a radius of
        // half the height makes round ends.
        painter.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
        paintText(painter, r, QStringLiteral("SAFE"), {11, kBlack, 2.5, withOpacity(accent, 0.95)});
    });
}

// ---- identity module ------------------------------------------------------

DashboardIdentityModule::DashboardIdentityModule(QWidget *parent)
    : QWidget(parent), _square(new QWidget(this)),
      _ring(new ui::PainterView<DashboardOrbitPainter>(paintDashboardOrbit, {}, _square)),
      _avatarFrame(new TapArea(nullptr, _square)), _edit(new TapArea(nullptr, _square)),
      _nickname(new ui::StyledText({}, {}, this)), _chips(new QWidget(this)) {
    setObjectName(QStringLiteral("dashboardIdentityModule"));
    tutorial::TutorialAnchor::place(this, QStringLiteral("identity"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _square->setFixedSize(184, 184);
    column->addWidget(_square, 0, Qt::AlignHCenter);
    // The children of the square are placed by hand, with no layout. Their stacking follows the
    // order of creation: ring, frame, edit button, and later the image.
    _ring->setGeometry(0, 0, 184, 184);
    // The rings turn around the avatar: its middle (inside the innermost ring,
    // radius 65) never changes.
    _ring->setChangeRegion(ui::orbitMotionRegion(_ring->size(), 64));
    _ring->setKeptAsPicture(true);
    // A circle of 130 in a frame with a gap of 6 and a border of 2.
    // The frame paints over the whole square, so its glow has room.
    _avatarFrame->setGeometry(0, 0, 184, 184);
    // The frame is a TapArea for its kept picture, not for taps. As it covers the whole square, it
    // must let the mouse through.
    _avatarFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    _edit->setObjectName(QStringLiteral("dashboardEditButton"));
    // Starts at 138 and ends at 172, which leaves 12 pixels to the right and bottom edges of the
    // square.
    _edit->setGeometry(184 - 46, 184 - 46, 34, 34);
    _edit->setPaint([](QPainter &painter, const QRectF &r) {
        painter.setBrush(Qt::black);
        painter.setPen(QPen(whiteAt(0.2), 1));
        painter.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setFont(ui::Fonts::icons(16));
        painter.setPen(Qt::white);
        painter.drawText(r, Qt::AlignCenter, kEditGlyph);
    });
    connect(_edit, &TapArea::tapped, this, &DashboardIdentityModule::editRequested);
    column->addSpacing(18);
    _nickname->setObjectName(QStringLiteral("dashboardNickname"));
    _nickname->setAlignment(Qt::AlignCenter);
    _nickname->setStyle({.font = ui::Fonts::text(30, QFont::Black, 8), .color = Qt::white});
    column->addWidget(_nickname);
    column->addSpacing(12);
    auto *chipRow = new QHBoxLayout(_chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    column->addWidget(_chips, 0, Qt::AlignHCenter);

    // Every dashboard shows the same orbit position at the same moment.
    const qint64 phase = Clock::instance().nowMs() % kOrbitMs;
    _orbit.setValue(static_cast<double>(phase) / kOrbitMs);
    _orbit.repeat();
    // The accent is read from the member at every step, so a colour set by setIdentity stays in
    // use for later steps.
    connect(&_orbitSteps, &ui::AmbientAnimatedBuilder::stepped, _ring,
            [this](double value) { _ring->setParams({.progress = value, .color = _accent}); });
}

bool DashboardIdentityModule::showsPersonIcon() const { return _image == nullptr; }

void DashboardIdentityModule::setIdentity(const Identity &identity, const QColor &accent) {
    _accent = accent;
    // Passing the current step value changes the colour without moving the orbit.
    _ring->setParams({.progress = _orbitSteps.value(), .color = accent});
    _nickname->setText(identity.nickname.toUpper());
    const QString url = identity.imageUrls.isEmpty() ? QString() : identity.imageUrls.first();
    if (url.isEmpty()) {
        // The pointer must become null as well, because it alone decides between image and person
        // icon, here and in showsPersonIcon().
        delete _image;
        _image = nullptr;
    } else if (!_image) {
        _image = new ui::ZemiImage(url, ui::ZemiImage::Shape::circle, accent, _square);
        _image->setObjectName(QStringLiteral("dashboardAvatarImage"));
        _image->setGeometry(92 - 65, 92 - 65, 130, 130);
        _image->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child added to a parent that is already visible stays hidden until it is shown. It
        // also lands on top of its siblings, so the edit button has to be raised above it again.
        _image->show();
        _edit->raise();
    } else {
        _image->setUrl(url);
    }
    const bool personIcon = _image == nullptr;
    static_cast<TapArea *>(_avatarFrame)->setPaint([accent, personIcon](QPainter &painter, const QRectF &square) {
        // 146 is the avatar's 130 plus a gap of 6 and a border of 2 on both sides.
        const QRectF r(square.center() - QPointF(73, 73), QSizeF(146, 146));
        ui::QPainterCanvas canvas(painter);
        // The glow comes first, so the black disc covers its inner part and leaves the light
        // around the edge.
        canvas.drawBoxShadow(r.adjusted(1, 1, -1, -1), r.width() / 2,
                             {.color = withOpacity(accent, 0.35), .blurRadius = 14, .spread = 0, .offset = {0, 0}});
        painter.setBrush(Qt::black);
        painter.setPen(QPen(withOpacity(accent, 0.3), 2));
        painter.drawEllipse(r.adjusted(1, 1, -1, -1));
        if (personIcon) {
            painter.setBrush(ui::argb(0xFF14141C));
            painter.setPen(Qt::NoPen);
            // An inset of 8 brings the disc to 130, the size of the image it stands in for.
            painter.drawEllipse(r.adjusted(8, 8, -8, -8));
            painter.setFont(ui::Fonts::icons(64));
            painter.setPen(withOpacity(accent, 0.7));
            painter.drawText(r, Qt::AlignCenter, kPersonGlyph);
        }
    });
    // The chips change only when the zemis do.
    QStringList ids;
    for (ZemiType zemi : identity.zemis)
        ids.append(zemi::id(zemi));
    // The comparison includes the order, so the same zemis in another order rebuild the row too.
    // With no zemis on the first call both lists are empty and nothing is done.
    if (ids != _shownZemis) {
        _shownZemis = ids;
        const auto old = _chips->findChildren<ui::ZemiChip *>(Qt::FindDirectChildrenOnly);
        // Deleting a chip also takes it out of the row's layout. The loop runs over a separate
        // list, so the deletions do not disturb it.
        for (ui::ZemiChip *chip : old)
            delete chip;
        for (ZemiType zemi : identity.zemis)
            _chips->layout()->addWidget(new ui::ZemiChip(zemi::color(zemi), zemi::label(zemi), false, _chips));
    }
}

// ---- status badge ---------------------------------------------------------

DashboardStatusBadge::DashboardStatusBadge(QString glyph, QString label, QWidget *parent)
    : QWidget(parent), _glyph(std::move(glyph)), _label(std::move(label)) {
    setFixedHeight(34);
    connect(&_pulseSteps, &ui::AmbientAnimatedBuilder::stepped, this, qOverload<>(&QWidget::update));
}

QSize DashboardStatusBadge::sizeHint() const {
    // 56 covers the icon, the gaps and the border. For a text 60.4 wide the badge is 116, and
    // paintEvent leaves 116 - 2 - 44 = 70 for the label.
    return {static_cast<int>(identity::textWidth(_label, {11, kBlack, 2.5, Qt::white})) + 56, 34};
}

double DashboardStatusBadge::pulse() const {
    // An inactive badge reports 0 whatever the animation holds, so its look is steady.
    return _active ? ui::curves::easeInOut().transform(_pulseSteps.value()) : 0.0;
}

void DashboardStatusBadge::setState(bool active, const QColor &accent) {
    _accent = accent;
    const bool first = !_everSet;
    _everSet = true;
    // The animation is touched when the state flips or on the first call. Repeated calls with the
    // same state, as after every identity update, leave the breathing undisturbed.
    if (active != _active || first) {
        _active = active;
        if (active) {
            if (first) {
                // Created active: in step with the wall clock, so every badge breathes together.
                const qint64 c = Clock::instance().nowMs() % (2 * kPulseMs);
                // A rise and fall over 4,800 ms: c = 600 gives 0.25, and c = 3,600 gives (4,800 -
                // 3,600) / 2,400 = 0.5.
                _pulse.setValue(c < kPulseMs ? static_cast<double>(c) / kPulseMs
                                             : static_cast<double>(2 * kPulseMs - c) / kPulseMs);
            }
            _pulse.repeat(true);
        } else {
            _pulse.stop();
            // Back to 0, so a badge switched on again later starts from its faintest point.
            _pulse.setValue(0);
        }
    }
    // Outside the condition, because the accent may have changed while the state did not.
    update();
}

void DashboardStatusBadge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double p = pulse();
    QColor background = whiteAt(0.02), border = whiteAt(0.07), icon = whiteAt(0.18), label = whiteAt(0.18);
    // The pulse adds to a base value: from p = 0 to p = 1 the fill goes from 0.06 to 0.11 and the
    // glow's blur from 6 to 14.
    if (_active) {
        background = withOpacity(_accent, 0.06 + 0.05 * p);
        border = withOpacity(_accent, 0.18 + 0.14 * p);
        icon = withOpacity(_accent, 0.75 + 0.15 * p);
        label = whiteAt(0.65 + 0.2 * p);
        ui::QPainterCanvas canvas(painter);
        canvas.drawBoxShadow(
            r, r.height() / 2,
            {.color = withOpacity(_accent, 0.07 + 0.11 * p), .blurRadius = 6 + 8 * p, .spread = 0, .offset = {0, 0}});
    }
    painter.setBrush(background);
    painter.setPen(QPen(border, 0.8));
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    painter.setFont(ui::Fonts::icons(15));
    painter.setPen(icon);
    painter.drawText(QRectF(r.left() + 12, r.top(), 18, r.height()), Qt::AlignCenter, _glyph);
    paintText(painter, QRectF(r.left() + 36, r.top(), r.width() - 44, r.height()), _label, {11, kBlack, 2.5, label},
              Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace cv::dashboard
