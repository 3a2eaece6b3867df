/*
 * Builds the sign-in page and keeps it in step with the controller's state and the time-of-day
 * palette. A click starts the sign-in detached; the controller's listener then swaps button and
 * loader, runs the loader clock and moves an error into the toast. Palette changes and clock ticks
 * both lead to _applyPalette, which therefore compares before it replaces the welcome text or the
 * button's look.
 */
#include "ui/auth/login_screen.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/kit/atmosphere_background.h"
#include "ui/kit/fade_switcher.h"
#include "ui/kit/themes/time_of_day_builder.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "util/async.h"

namespace cv::ui {

namespace {

// A footer link: underlined, with a hand cursor.
class FooterLink : public StyledText {
public:
    FooterLink(const QString &text, std::function<void()> onTap) : StyledText(text, {}), _onTap(std::move(onTap)) {
        QFont font = Fonts::text(12);
        font.setUnderline(true);
        setStyle({.font = font, .color = whiteAt(0.75), .letterSpacing = 0, .lineHeight = 1.5});
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A release outside the link's rectangle does nothing, so dragging off before letting go
        // cancels the tap.
        if (rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

// Lays the sentence out as five texts between two stretches that centre them. The layout spacing
// is zero, so the gaps between words come from the spaces inside the plain parts.
QWidget *footer(const std::function<void(LegalPage)> &openLegal) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("footer"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const TextStyle plain{.font = Fonts::text(12), .color = whiteAt(0.40), .letterSpacing = 0, .lineHeight = 1.5};
    // Each link's handler holds its own copy of openLegal, because the reference given to footer()
    // need not outlive the call. With an empty function a tap does nothing.
    auto open = [openLegal](LegalPage page) {
        return [openLegal, page] {
            if (openLegal) openLegal(page);
        };
    };
    layout->addStretch();
    layout->addWidget(new StyledText(QStringLiteral("By continuing, you agree to our "), plain));
    auto *terms = new FooterLink(QStringLiteral("Terms of Service"), open(LegalPage::terms));
    terms->setObjectName(QStringLiteral("termsLink"));
    layout->addWidget(terms);
    layout->addWidget(new StyledText(QStringLiteral(" and "), plain));
    auto *privacy = new FooterLink(QStringLiteral("Privacy Policy"), open(LegalPage::privacy));
    privacy->setObjectName(QStringLiteral("privacyLink"));
    layout->addWidget(privacy);
    layout->addWidget(new StyledText(QStringLiteral("."), plain));
    layout->addStretch();
    return row;
}

// Builds the child shown for one phase of the day. Only the headline's text and colour come from
// the palette; the title is the same in each phase.
QWidget *welcomeText(const TimePalette &palette) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *headline = centredText(
        palette.headline,
        {.font = Fonts::text(12, QFont::Black), .color = withOpacity(palette.accent, 0.85), .letterSpacing = 4});
    headline->setObjectName(QStringLiteral("headline"));
    layout->addWidget(headline);
    layout->addSpacing(20);
    auto *title = centredLines(
        QStringLiteral("Create your identity.\nConnect."),
        {.font = Fonts::text(36, QFont::Black), .color = Qt::white, .letterSpacing = -1, .lineHeight = 1.1});
    title->setObjectName(QStringLiteral("welcome"));
    layout->addWidget(title);
    return box;
}

} // namespace

// Draws at twice the logical size: 20 gives a pixmap of 40 by 40 device pixels, while the painter
// still works in coordinates from 0 to 20 because the ratio is set before painting starts.
QPixmap googleLogo(int size) {
    const qreal dpr = 2;
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = size * 0.2;
    // A pen is centred on its path, so the ring is drawn in by half the stroke. At size 20 the
    // stroke is 4 and the path runs from 2 to 18, which keeps the outer edge inside the pixmap.
    const QRectF ring = QRectF(0, 0, size, size).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // Qt angles: counter-clockwise from three o'clock, in 1/16 degree.
    const struct {
        QColor colour;
        int start, span;
    } arcs[] = {{argb(0xFFEA4335), 45, 100},
                {argb(0xFFFBBC05), 145, 70},
                {argb(0xFF34A853), 215, 100},
                {argb(0xFF4285F4), 315, 45}};
    // Each arc starts where the one before ends: 45 + 100 = 145, + 70 = 215, + 100 = 315, + 45 =
    // 360. The part from 0 to 45 degrees stays open as the gap of the G.
    for (const auto &arc : arcs) {
        // Flat caps end each arc exactly at its angle; square or round ones would run into the
        // next colour and into the gap.
        painter.setPen(QPen(arc.colour, stroke, Qt::SolidLine, Qt::FlatCap));
        painter.drawArc(ring, arc.start * 16, arc.span * 16);
    }
    // The crossbar starts at the centre. At size 20 it begins at x 10, y 8 and is 9.6 wide and 4
    // high, so it ends at 19.6, just short of the right edge.
    painter.fillRect(QRectF(size / 2.0, size / 2.0 - stroke / 2, size / 2.0 - stroke * 0.1, stroke), argb(0xFF4285F4));
    return pixmap;
}

LoginScreen::LoginScreen(ShellServices services, std::function<void(LegalPage)> openLegal, QWidget *parent)
    : QWidget(parent), _controller(chat::makeController<LoginController>(std::move(services))),
      _openLegal(std::move(openLegal)) {
    setObjectName(QStringLiteral("loginScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _background = new AtmosphereBackground(std::nullopt, true, 1.0);
    outer->addWidget(_background);
    _palette = new TimeOfDayBuilder(TimeOfDayService::instance(), this);

    auto *content = new QWidget;
    auto *layers = new QVBoxLayout(content);
    layers->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(40, 30, 40, 30);
    column->setSpacing(0);
    column->addWidget(smallLogo(), 0, Qt::AlignHCenter);
    column->addSpacing(10);
    auto *line = new QWidget;
    line->setFixedSize(40, 1);
    line->setAutoFillBackground(true);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::Window, whiteAt(0.24));
    line->setPalette(linePalette);
    column->addWidget(line, 0, Qt::AlignHCenter);
    column->addStretch();
    _welcome = new FadeSwitcher(700, Qt::AlignCenter);
    _welcome->setMinimumHeight(140);
    column->addWidget(_welcome);
    column->addStretch();

    // The gradient and face colours stay empty here; the _applyPalette call at the end of the
    // constructor fills them in.
    _button = new GradientButton(
        QStringLiteral("CONTINUE WITH GOOGLE"),
        {.height = 65,
         .from = {},
         .to = {},
         .face = {},
         .label = {.font = Fonts::text(14, QFont::Black), .color = Qt::white, .letterSpacing = 1.5, .lineHeight = 0},
         .icon = googleLogo(20)});
    _button->setObjectName(QStringLiteral("googleButton"));
    // The button's shadow is painted in this column, so it sits here directly.
    column->addWidget(_button);
    // The box has the button's height of 65, so the rows around it can keep their places when one
    // replaces the other.
    _loaderBox = new QWidget;
    _loaderBox->setFixedHeight(65);
    auto *loaderLayout = new QVBoxLayout(_loaderBox);
    loaderLayout->setContentsMargins(0, 0, 0, 0);
    _loader = new OrbitalLoaderView(paintOrbitalLoader, {});
    _loader->setObjectName(QStringLiteral("loginLoader"));
    _loader->setFixedSize(52, 52);
    loaderLayout->addWidget(_loader, 0, Qt::AlignCenter);
    _loaderBox->hide();
    column->addWidget(_loaderBox);
    column->addSpacing(35);
    column->addWidget(footer(_openLegal));
    layers->addWidget(body);
    _background->setContent(content);

    _toast = new ToastController(this);
    _toastHost = new ZemiToast(QMargins(20, 0, 20, 24), this);
    _toast->attach(_toastHost);
    // Queued, so the host is measured from the event loop, after the direct handlers of the same
    // change have run.
    connect(_toast, &ToastController::changed, this, &LoginScreen::_placeToast, Qt::QueuedConnection);

    // The click handler does not wait for the coroutine, which catches its own failures and
    // ignores a second start while one is running.
    connect(_button, &QAbstractButton::clicked, this,
            [this] { startDetached(_controller->handleGoogleSignIn(), QStringLiteral("Google sign-in")); });
    _controller->addListener([this] { _onControllerChanged(); });
    connect(_palette, &TimeOfDayBuilder::paletteChanged, this, &LoginScreen::_applyPalette);
    connect(&_loaderClock, &AnimationController::valueChanged, this, &LoginScreen::_applyPalette);
    // Has to come after the welcome switcher, the button and the loader exist, since it writes to
    // all three.
    _applyPalette();
}

// The controller's listener captures this page, so the controller is disposed before the page's
// members are destroyed.
LoginScreen::~LoginScreen() { _controller->dispose(); }

void LoginScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _placeToast();
}

void LoginScreen::_placeToast() {
    // The host's height depends on the width, so it is measured again on each resize and each
    // toast change, then set against the bottom edge and raised above the background.
    const int height = _toastHost->heightForWidth(width());
    _toastHost->setGeometry(0, this->height() - height, width(), height);
    _toastHost->raise();
}

void LoginScreen::_applyPalette() {
    const TimePalette palette = _palette->palette();
    const QString key = toString(_palette->phase());
    // The phase name is the key. Without this check each clock tick would build a new text and
    // start another fade. The text takes the palette of the phase itself, so its colours stay
    // fixed until the next phase.
    if (_welcome->currentKey() != key) _welcome->setChild(key, welcomeText(TimePalette::forPhase(_palette->phase())));
    GradientButton::Look look = _button->look();
    // Clock ticks arrive here with unchanged colours as well; the comparison spares the button a
    // new look on each of them.
    if (look.from != palette.gradientStart || look.to != palette.gradientEnd || look.face != palette.background) {
        look.from = palette.gradientStart;
        look.to = palette.gradientEnd;
        look.face = palette.background;
        _button->setLook(look);
    }
    // Set on each call without a comparison, because the clock value `t` moves with each tick.
    _loader->setParams({.t = _loaderClock.value(),
                        .outer = palette.gradientStart,
                        .inner = palette.gradientEnd,
                        .look = OrbitalLoaderLook::login()});
}

void LoginScreen::_onControllerChanged() {
    const bool loading = _controller->isLoading();
    _button->setVisible(!loading);
    _loaderBox->setVisible(loading);
    // A further notification during loading finds the clock running and leaves it alone, so the
    // animation is not restarted.
    if (loading && !_loaderClock.isAnimating()) _loaderClock.repeat();
    if (!loading) _loaderClock.stop();
    if (const auto error = _controller->errorMessage()) {
        const QString message = *error;
        // clearError notifies the listeners, so this method runs again inside this call. The error
        // is empty by then, so the nested run shows no toast, and the message copied above is
        // still there for the outer one.
        _controller->clearError();
        _toast->show(ZemiToastData(message, ZemiToastType::error), kToastMs);
    }
}

} // namespace cv::ui
