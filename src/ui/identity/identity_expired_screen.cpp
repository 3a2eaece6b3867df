/*
 * Plays a timed ending in which three animations feed one redraw: orbit and pulse loop, while the
 * dissolve runs once and its completion triggers the navigation. The redraw hands the current
 * values to the orbit view and repaints the body, which reads the dissolve and the pulse itself.
 * The token read and the server delete run beside the animation, and the page does not wait for
 * them.
 */
#include "ui/identity/identity_expired_screen.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/identity/paint_text.h"
#include "ui/kit/atmosphere_background.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "util/async.h"

namespace cv::identity {

using ui::withOpacity;

namespace {
constexpr int kBlack = 900;
const QString kNightGlyph = QString(QChar(0xea46));

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

// The night icon, the two texts and the closing black layer.
class DissolveBody : public QWidget {
public:
    // Both pointers are borrowed: the body reads them at each paint and owns neither.
    DissolveBody(IdentityExpiredScreen *screen, const ui::AnimationController *pulse)
        : QWidget(screen), _screen(screen), _pulse(pulse) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double t = _screen->dissolve();
        // The sine, moved into 0..1, lets the icon swell and shrink without a jump when the pulse
        // loops: a pulse of 0.25 gives p = 1 and an icon of 58, 0.75 gives p = 0 and 52.
        const double p = (std::sin(2 * ui::kPi * _pulse->value()) + 1) / 2;
        const QColor accent = _screen->accentColor();
        const double iconSize = 52 + 6 * p;
        // The column: icon, 36 px, title (about 28 high), 12 px, subtitle (about 16).
        const double columnHeight = iconSize + 36 + 28 + 12 + 16;
        // The column is centred as a whole: on a page 600 high with p = 1 it is 150 high and
        // starts at 225. While the icon grows by 6, the texts therefore move down by 3.
        double y = (height() - columnHeight) / 2;
        const double cx = width() / 2.0;
        painter.setOpacity(IdentityExpiredScreen::iconOpacity(t));
        painter.setFont(ui::Fonts::icons(static_cast<int>(std::round(iconSize))));
        painter.setPen(withOpacity(accent, 0.65 + 0.15 * p));
        painter.drawText(QRectF(cx - iconSize, y, 2 * iconSize, iconSize), Qt::AlignCenter, kNightGlyph);
        y += iconSize + 36;
        painter.setOpacity(IdentityExpiredScreen::titleOpacity(t));
        paintText(painter, QRectF(0, y, width(), 28), QString::fromLatin1(IdentityExpiredScreen::kTitle),
                  {22, kBlack, 1.5, Qt::white});
        y += 28 + 12;
        painter.setOpacity(IdentityExpiredScreen::subtitleOpacity(t));
        paintText(painter, QRectF(0, y, width(), 16), QString::fromLatin1(IdentityExpiredScreen::kSubtitle),
                  {11, kBlack, 3, ui::whiteAt(0.35)});
        painter.setOpacity(1);
        // Black by the time the onboarding opens.
        if (t > 0.75) painter.fillRect(rect(), ui::blackAt(clamp01((t - 0.75) / 0.25)));
    }

private:
    IdentityExpiredScreen *_screen;
    const ui::AnimationController *_pulse;
};
} // namespace

// Reaches 0 at t = 0.4, while the title is still coming in.
double IdentityExpiredScreen::iconOpacity(double t) { return clamp01(1 - 2.5 * t); }
// Rises from t = 0.15 to 0.45; at 0.3 it is 0.5.
double IdentityExpiredScreen::titleOpacity(double t) { return clamp01((t - 0.15) / 0.3); }
// Starts where the title is full and is full itself at t = 0.65, before the black layer sets in at
// 0.75.
double IdentityExpiredScreen::subtitleOpacity(double t) { return clamp01((t - 0.45) / 0.2); }

IdentityExpiredScreen::IdentityExpiredScreen(QColor accentColor, IdentityEndPorts ports, QWidget *parent)
    : QWidget(parent), _accent(std::move(accentColor)),
      _controller(chat::makeController<IdentityExpiredController>(std::move(ports))) {
    setObjectName(QStringLiteral("IdentityExpiredScreen"));
    // Sibling widgets stack in order of creation, so the background comes first and the body last,
    // on top.
    _background = new ui::AtmosphereBackground(_accent, false, 0.4, this);
    _orbit = new ui::PainterView<OrbitDissolvePainter>(paintOrbitDissolve,
                                                       {.orbit = 0, .dissolve = 0, .color = _accent}, this);
    _body = new DissolveBody(this, &_pulseController);

    auto redraw = [this] {
        _orbit->setParams(
            {.orbit = _orbitController.value(), .dissolve = _dissolveController.value(), .color = _accent});
        _body->update();
    };
    connect(&_orbitController, &ui::AnimationController::valueChanged, this, redraw);
    connect(&_pulseController, &ui::AnimationController::valueChanged, this, redraw);
    connect(&_dissolveController, &ui::AnimationController::valueChanged, this, redraw);
    connect(&_dissolveController, &ui::AnimationController::statusChanged, this, [this](ui::AnimationStatus status) {
        // A page already gone never gets here: the animation dies with it.
        if (status == ui::AnimationStatus::completed) _controller->navigateToOnboarding();
    });
    // The animations start only once the views exist and the signals are connected. The token read
    // is launched before the dissolve, whose end opens the onboarding.
    _orbitController.repeat();
    _pulseController.repeat();
    startDetached(_controller->init(), QStringLiteral("Identity expired: init"));
    _dissolveController.forward(0.0);
}

IdentityExpiredScreen::~IdentityExpiredScreen() {
    // Stopped before the controller is disposed, so that no completion asks a disposed controller
    // to navigate. A delete already detached goes on without the page.
    _dissolveController.stop();
    _controller->dispose();
}

void IdentityExpiredScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

// There is no layout, so the three layers are sized here to cover the page.
void IdentityExpiredScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _background->setGeometry(rect());
    _orbit->setGeometry(rect());
    _body->setGeometry(rect());
}

} // namespace cv::identity
