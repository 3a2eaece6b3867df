/*
 * Lays out the onboarding page and ties it to its controller, the time-of-day palette and the
 * guided tour. The background holds the tutorial scope, the scope holds the content, and a black
 * cover is a direct child of the screen. Taps on SAFE, the gear and the orbit arrive in
 * eventFilter, which calls the controller, opens the settings or opens the scope. The scope gets
 * its director from _buildDirector, whose hooks lead back here to hide the orbit and to finish the
 * tour. Palette changes all pass through _applyPalette.
 */
#include "ui/onboarding/onboarding_screen.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "tutorial/tutorial.h"
#include "tutorial/tutorial_scope.h"
#include "ui/kit/atmosphere_background.h"
#include "ui/kit/fade_switcher.h"
#include "ui/kit/orbit_widgets.h"
#include "ui/kit/themes/app_styles.h"
#include "ui/kit/themes/time_of_day_builder.h"
#include "ui/onboarding/onboarding_tutorial_director.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "util/async.h"

namespace cv::ui {

namespace {

// The tap box and the orbit drawn inside it share this side, so the area that takes taps matches
// the picture.
constexpr int kOrbitSize = 220;

QWidget *welcomeText(const TimePalette &palette) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *kicker = centredText(
        QStringLiteral("FIND YOUR ZEMI"),
        {.font = Fonts::text(12, QFont::Black), .color = withOpacity(palette.accent, 0.85), .letterSpacing = 4});
    layout->addWidget(kicker);
    layout->addSpacing(14);
    auto *tagline = centredText(
        palette.tagline,
        {.font = Fonts::text(36, QFont::Black), .color = Qt::white, .letterSpacing = -1, .lineHeight = 1.1}, true);
    tagline->setObjectName(QStringLiteral("tagline"));
    layout->addWidget(tagline);
    // Fixes the floor at the height both texts ask for, so a short window cannot squeeze them.
    box->setMinimumHeight(box->sizeHint().height());
    return box;
}

// The settings gear: the outlined icon at 14 in a framed box with 7 around it.
class GearBox : public QWidget {
public:
    GearBox() {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(whiteAt(0.12), 1));
        painter.setBrush(whiteAt(0.04));
        // A pen 1 wide is centred on its path, so the half-pixel inset keeps the whole stroke
        // inside the box, from 0 to 28.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppRadius::lg, AppRadius::lg);
        painter.setFont(Fonts::icons(14));
        painter.setPen(whiteAt(0.55));
        painter.drawText(rect(), Qt::AlignCenter, icons::settings);
    }
};

// "SAFE", a dot, the settings gear in its framed box.
QWidget *actionButtons(QWidget **safe, QWidget **settings) {
    // The two tappable children go back through the out parameters, because neither handles clicks
    // itself: the screen watches them with its event filter.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *safeText = new StyledText(
        QStringLiteral("SAFE"), {.font = Fonts::text(11, QFont::Black), .color = whiteAt(0.35), .letterSpacing = 2.5});
    safeText->setObjectName(QStringLiteral("safeButton"));
    safeText->setCursor(Qt::PointingHandCursor);
    layout->addWidget(safeText);
    layout->addSpacing(12);
    auto *dot = new QWidget;
    dot->setFixedSize(3, 3);
    // A plain QWidget paints no background of its own; with this flag it fills itself with the
    // palette's Window colour, which makes the dot.
    dot->setAutoFillBackground(true);
    QPalette dotPalette = dot->palette();
    dotPalette.setColor(QPalette::Window, whiteAt(0.15));
    dot->setPalette(dotPalette);
    layout->addWidget(dot);
    layout->addSpacing(12);
    auto *gear = new GearBox;
    gear->setObjectName(QStringLiteral("settingsButton"));
    layout->addWidget(gear);
    *safe = safeText;
    *settings = gear;
    return row;
}

} // namespace

OnboardingScreen::OnboardingScreen(ShellServices services, QString token, ConfirmExit confirmExit, bool forceTour,
                                   QWidget *parent)
    : QWidget(parent), _controller(chat::makeController<OnboardingController>(std::move(services))),
      _token(std::move(token)), _confirmExit(std::move(confirmExit)) {
    setObjectName(QStringLiteral("onboardingScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new AtmosphereBackground(std::nullopt, true, 1.0);
    outer->addWidget(background);
    // Made before the widgets below, which take their first colours from it.
    _palette = new TimeOfDayBuilder(TimeOfDayService::instance(), this);
    const TimePalette palette = _palette->palette();

    auto *content = new QWidget;
    _content = content;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(40, 52, 40, 30);
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    auto *logo = smallLogo();
    top->addWidget(logo, 0, Qt::AlignLeft | Qt::AlignVCenter);
    top->addStretch();
    // This call fills _safe and _settings, so it has to come before their event filters are
    // installed.
    top->addWidget(actionButtons(&_safe, &_settings), 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(top);
    column->addStretch();

    // The box keeps its fixed size in the column when the orbit inside is hidden, so nothing
    // around it shifts during the tour. It is also the tap target and the tour's anchor.
    _orbitBox = new QWidget;
    _orbitBox->setObjectName(QStringLiteral("orbit"));
    _orbitBox->setFixedSize(kOrbitSize, kOrbitSize);
    auto *orbitLayout = new QVBoxLayout(_orbitBox);
    orbitLayout->setContentsMargins(0, 0, 0, 0);
    _orbit = new OrbitStage(palette.gradientStart, palette.gradientEnd, kOrbitSize);
    _icon = new OrbitThemeIcon(palette.icon, palette.gradientStart);
    _orbit->setChild(_icon);
    // Lets the mouse events fall through to _orbitBox, the widget the event filter watches.
    _orbit->setAttribute(Qt::WA_TransparentForMouseEvents);
    orbitLayout->addWidget(_orbit);
    column->addWidget(_orbitBox, 0, Qt::AlignHCenter);
    column->addSpacing(60);
    _welcome = new FadeSwitcher(700, Qt::AlignTop | Qt::AlignHCenter);
    _welcome->setMinimumHeight(110);
    column->addWidget(_welcome);
    column->addStretch();

    _start = new GradientButton(
        QStringLiteral("CREATE IDENTITY"),
        {.height = 65,
         .from = palette.gradientStart,
         .to = palette.gradientEnd,
         .face = palette.background,
         .label = {.font = Fonts::text(15, QFont::Black), .color = Qt::white, .letterSpacing = 2, .lineHeight = 0},
         .icon = {}});
    _start->setObjectName(QStringLiteral("createIdentityButton"));
    column->addWidget(_start);
    // The tour's part of this screen finds the orbit and the button by these
    // anchors. The content takes no input while the tour shows.
    tutorial::TutorialAnchor::place(_orbitBox, QStringLiteral("orbit"));
    tutorial::TutorialAnchor::place(_start, QStringLiteral("createIdentity"));
    // Set directly from forceTour, since activeChanged is connected only after the scope has been
    // constructed and a signal sent before that would be missed.
    content->setAttribute(Qt::WA_TransparentForMouseEvents, forceTour);
    // The builder gets the scope as an argument because _scope is not assigned until this
    // constructor call returns.
    _scope = new tutorial::TutorialScope(
        QString::fromLatin1(tutorial::kOnboarding),
        [this](tutorial::TutorialScope *scope) { return _buildDirector(scope); }, content, forceTour);
    // The attribute holds for the content's children too, so this one switch turns off the buttons
    // and the orbit taps together.
    connect(_scope, &tutorial::TutorialScope::activeChanged, this,
            [this](bool active) { _content->setAttribute(Qt::WA_TransparentForMouseEvents, active); });
    background->setContent(_scope);

    // Black while the identity screen opens over the end of the tour's part.
    _cover = new QWidget(this);
    _cover->setObjectName(QStringLiteral("onboardingTourCover"));
    // The cover only hides what is below it; mouse events pass through.
    _cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    _cover->setAutoFillBackground(true);
    QPalette coverPalette = _cover->palette();
    coverPalette.setColor(QPalette::Window, Qt::black);
    _cover->setPalette(coverPalette);
    _cover->hide();

    _orbitBox->installEventFilter(this);
    _safe->installEventFilter(this);
    _settings->installEventFilter(this);
    connect(_start, &QAbstractButton::clicked, this, [this] { _controller->navigateToIdentity(); });
    connect(_palette, &TimeOfDayBuilder::paletteChanged, this, &OnboardingScreen::_applyPalette);
    // The first call fills the welcome area, which has no child until now.
    _applyPalette();
}

OnboardingScreen::~OnboardingScreen() {
    // The pending callback touches _cover, so it must not run once the page is being destroyed.
    if (_coverTimer) Clock::instance().cancel(_coverTimer);
    // Ends the lifetime before the members go, so that guarded callbacks and a waiting
    // confirmAndLogout no longer reach this page.
    _lifetime.expire();
    _controller->dispose();
}

bool OnboardingScreen::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::MouseButtonRelease) return QWidget::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const auto *widget = static_cast<QWidget *>(watched);
    // A tap counts on release, with the left button and still inside the widget, so sliding off
    // before letting go cancels it.
    if (mouse->button() != Qt::LeftButton || !widget->rect().contains(mouse->position().toPoint()))
        return QWidget::eventFilter(watched, event);
    if (watched == _safe) {
        _controller->navigateToSafespace();
    } else if (watched == _settings) {
        // Guarded because the settings may hold this callback longer than the page lives. It
        // starts the coroutine detached, as an event handler cannot await it.
        auto logout =
            _lifetime.guard([this] { startDetached(confirmAndLogout(), QStringLiteral("Onboarding sign-out")); });
        // Without a settings opener the gear goes straight to the sign-out, which still asks
        // through _confirmExit if that is set.
        if (_openSettings)
            _openSettings(this, Qt::white, std::move(logout));
        else
            logout();
    } else if (watched == _orbitBox) {
        // The fifth tap opens the tour with the entrance whose turn it is.
        if (const auto entrance = _controller->countOrbitTap(_scope->active())) {
            // Stored before the scope opens, because _buildDirector reads _entrance.
            _entrance = *entrance;
            _scope->open();
        }
    }
    // Consumes the tap, so the watched widget does not see this release.
    return true;
}

QWidget *OnboardingScreen::_buildDirector(tutorial::TutorialScope *scope) {
    // Read when the director is built, so a tour opened later in the day starts with the colours
    // of that moment.
    const TimePalette palette = _palette->palette();
    OnboardingTourHooks hooks;
    hooks.setIllustrationHidden = _lifetime.guard([this](bool hidden) { _setIllustrationHidden(hidden); });
    // Holds the controller itself instead of this page, so the tour can still be marked as seen
    // after the page is gone. The other two hooks touch widgets and are guarded.
    hooks.markTourSeen = [controller = _controller] { controller->markTourSeen(); };
    hooks.onComplete = _lifetime.guard([this] { _onTourComplete(); });
    return new OnboardingTutorialDirector({.color = palette.gradientStart,
                                           .secondaryColor = palette.gradientEnd,
                                           .icon = palette.icon,
                                           .entrance = _entrance},
                                          std::move(hooks), scope);
}

void OnboardingScreen::_setIllustrationHidden(bool hidden) {
    _illustrationHidden = hidden;
    _orbit->setVisible(!hidden);
}

bool OnboardingScreen::covered() const { return _cover->isVisible(); }

void OnboardingScreen::_onTourComplete() {
    // A page on its way out neither covers itself nor navigates.
    if (!isVisible()) return;
    // The cover is in no layout, so it takes the page's current size each time it is shown. It
    // goes up before the navigation, so the page does not show through while the next screen
    // opens.
    _cover->setGeometry(rect());
    _cover->show();
    _cover->raise();
    _controller->navigateToIdentity();
    // A timer left from an earlier completion would lift the new cover too soon.
    if (_coverTimer) Clock::instance().cancel(_coverTimer);
    _coverTimer = Clock::instance().schedule(
        kCoverMs,
        [this] {
            // Cleared first, so neither the destructor nor a later completion cancels a timer that
            // has already fired.
            _coverTimer = 0;
            _cover->hide();
        },
        this);
}

QCoro::Task<void> OnboardingScreen::confirmAndLogout() {
    // Taken before the await: afterwards this page may be gone, and only locals may be used until
    // the token has been checked.
    const LifetimeToken lifetime = _lifetime.token();
    // The sign-out runs to its end even when the page goes meanwhile.
    const std::shared_ptr<OnboardingController> controller = _controller;
    // With no _confirmExit set, the sign-out goes ahead without a question.
    bool confirmed = true;
    if (_confirmExit) confirmed = co_await _confirmExit(this);
    // Past this point only the local controller is used, so the page may go during the sign-out
    // itself.
    if (!confirmed || !lifetime.alive()) co_return;
    co_await controller->logout();
}

void OnboardingScreen::_applyPalette() {
    const TimePalette palette = _palette->palette();
    const QString key = toString(_palette->phase());
    // Keyed by phase: a palette change within the same phase leaves the text in place, and only a
    // new phase swaps in a new child.
    if (_welcome->currentKey() != key) _welcome->setChild(key, welcomeText(TimePalette::forPhase(_palette->phase())));
    // Starts from the current look, so the height, label and icon stay as the constructor set them
    // and only the three colours change.
    GradientButton::Look look = _start->look();
    if (look.from != palette.gradientStart || look.to != palette.gradientEnd || look.face != palette.background) {
        look.from = palette.gradientStart;
        look.to = palette.gradientEnd;
        look.face = palette.background;
        _start->setLook(look);
    }
    _icon->set(palette.icon, palette.gradientStart);
}

} // namespace cv::ui
