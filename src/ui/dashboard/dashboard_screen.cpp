/*
 * Puts the dashboard page together and connects it to the controller, the navigator and the
 * actions it gets as ports. The controller's notifications arrive in _onUpdate(), which leaves for
 * the expired screen, schedules the expiry warning or has _rebuild() push the identity and its
 * accent into the parts. Taps go the other way, to a port, the navigator or the controller. Edit
 * and logout are coroutines that may resume after the page is gone, so they check a lifetime token
 * first. Background, tutorial and toast lie outside the column and are placed by hand.
 */
#include "ui/dashboard/dashboard_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "domain/models/identity_ui.h"
#include "routing/route_names.h"
#include "tutorial/tutorial.h"
#include "tutorial/tutorial_scope.h"
#include "ui/dashboard/dashboard_parts.h"
#include "ui/dashboard/dashboard_tutorial_director.h"
#include "ui/identity/paint_text.h"
#include "ui/kit/atmosphere_background.h"
#include "ui/kit/centred_column.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/navigator.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/runtime/snackbar_host.h"
#include "util/async.h"

namespace cv::dashboard {

using identity::paintText;
using ui::whiteAt;
using ui::withOpacity;

namespace {
constexpr int kBlack = 900;
const QString kTargetGlyph = QString(QChar(0xe8e1));
const QString kChatGlyph = QString(QChar(0xe0cb));
const QString kFlameGlyph = QString(QChar(0xe80e));
const QString kGhostGlyph = QString(QChar(0xe8f5));
const QString kLocationGlyph = QString(QChar(0xe0c8));
const QColor kPurple = ui::argb(0xFF8B5CF6);
const QColor kRed = ui::argb(0xFFEF4444);

// The amber five-minute notice.
class ExpiryWarningBar : public QWidget {
public:
    // Without a parent the bar can be created first and handed to the snackbar host, as
    // _showExpiryWarning() does.
    explicit ExpiryWarningBar(QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("dashboardExpiryWarning"));
        setFixedHeight(48);
    }
    QSize sizeHint() const override { return {420, 48}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::argb(0xFF1A0A00));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        paintText(painter, QRectF(rect()).adjusted(16, 0, -16, 0), QString::fromLatin1(DashboardScreen::kWarningText),
                  {12, kBlack, 1.5, whiteAt(0.9)}, Qt::AlignLeft | Qt::AlignVCenter);
    }
};
} // namespace

// The controller is built from _ports.controller, so _ports must be initialised before
// _controller. The parameter ports has been moved from by then and must not be read.
DashboardScreen::DashboardScreen(Identity identity, std::optional<QString> notice, DashboardScreenPorts ports,
                                 QWidget *parent)
    : QWidget(parent), _ports(std::move(ports)),
      _controller(chat::makeController<DashboardController>(std::move(identity), _ports.controller)) {
    setObjectName(QStringLiteral("DashboardScreen"));
    _background = new ui::AtmosphereBackground(accentColor(), false, 0.4, this);

    // On a wide window the dashboard keeps the width of a phone-sized column.
    const ui::CentredColumn page = ui::makeCentredColumn(kColumnMaxWidth, QMargins(30, 0, 30, 10));
    QWidget *track = page.track;
    QWidget *content = page.content;
    QVBoxLayout *column = page.column;
    _topBar = new DashboardTopBar(_controller.get(), content);
    column->addWidget(_topBar);
    column->addStretch(1);
    _module = new DashboardIdentityModule(content);
    column->addWidget(_module, 0, Qt::AlignHCenter);
    column->addStretch(1);
    auto *status = new QWidget(content);
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(14);
    _ghost = new DashboardStatusBadge(kGhostGlyph, QStringLiteral("GHOST"), status);
    _ghost->setObjectName(QStringLiteral("dashboardGhostBadge"));
    _location = new DashboardStatusBadge(kLocationGlyph, QStringLiteral("LOCATION"), status);
    _location->setObjectName(QStringLiteral("dashboardLocationBadge"));
    auto *divider = new QWidget(status);
    divider->setFixedSize(1, 18);
    // A plain QWidget paints no background of its own, so the line shows through its palette
    // colour.
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, whiteAt(0.1));
    divider->setPalette(dividerPalette);
    statusRow->addWidget(_ghost);
    statusRow->addWidget(divider);
    statusRow->addWidget(_location);
    column->addWidget(status, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // This call also creates _roulette and _chats, so it must come before the connections and
    // before _rebuild().
    column->addWidget(_buildActions(content));
    column->addSpacing(18);
    _purge = new TapArea(nullptr, content);
    _purge->setObjectName(QStringLiteral("dashboardPurgeButton"));
    _purge->setFixedHeight(36);
    tutorial::TutorialAnchor::place(_purge, QStringLiteral("purge"));
    // The colour is fixed, so this paint is set once and is not part of _rebuild().
    _purge->setPaint([](QPainter &painter, const QRectF &r) {
        const QColor red = withOpacity(kRed, 0.4);
        const double textWidth = identity::textWidth(QStringLiteral("PURGE IDENTITY"), {11, kBlack, 3, red});
        // Icon and text are centred as one block, with 24 for the icon and its gap. For a text of
        // 120 around a centre of 150 the block starts at 78 and the text at 102.
        const double left = r.center().x() - (textWidth + 24) / 2;
        painter.setFont(ui::Fonts::icons(16));
        painter.setPen(red);
        painter.drawText(QRectF(left, r.top(), 18, r.height()), Qt::AlignCenter, kFlameGlyph);
        paintText(painter, QRectF(left + 24, r.top(), textWidth + 4, r.height()), QStringLiteral("PURGE IDENTITY"),
                  {11, kBlack, 3, red}, Qt::AlignLeft | Qt::AlignVCenter);
    });
    column->addWidget(_purge);
    column->addSpacing(10);

    // The dashboard part of the tour bears the roulette's id.
    _scope = new tutorial::TutorialScope(
        QString::fromLatin1(tutorial::kDashboard),
        [this](tutorial::TutorialScope *scope) { return new DashboardTutorialDirector(accentColor(), scope); }, track,
        std::nullopt, this);
    _toast = new ui::ZemiToast(QMargins(20, 0, 20, 24), this);
    _toasts = new ui::ToastController(this);
    _toasts->attach(_toast);

    // The listener holds a bare pointer to the page. The destructor disposes the controller for
    // this reason, as a running logout can keep the controller alive longer than the page.
    _controller->addListener([this] { _onUpdate(); });
    connect(_topBar->safeChip(), &TapArea::tapped, _controller.get(), &DashboardController::navigateToSafespace);
    connect(_topBar->settingsButton(), &TapArea::tapped, this, [this] {
        // The settings screen may call the logout after this page went.
        if (_ports.openSettings) _ports.openSettings(this, accentColor(), _lifetime.guard([this] { requestLogout(); }));
    });
    connect(_module, &DashboardIdentityModule::editRequested, this, [this] {
        // The port is checked here because _runEdit() calls it without a check of its own.
        if (_ports.openEdit) startDetached(_runEdit(), QStringLiteral("Edit identity"));
    });
    connect(_roulette, &TapArea::tapped, this, [this] {
        if (_ports.openRoulette) _ports.openRoulette(this, _controller->identity());
    });
    connect(_chats, &TapArea::tapped, this, [this] {
        if (ui::Navigator *navigator = ui::Navigator::of(this))
            startDetached(navigator->pushNamed(routes::kRouletteChats), QStringLiteral("Open chats"));
    });
    connect(_purge, &TapArea::tapped, this, [this] {
        if (_ports.openPurge) _ports.openPurge(this, accentColor());
    });

    // The first fill of the parts: the roulette button and the SAFE chip have no paint until this
    // call.
    _rebuild();
    // Whether a notice was given decides, not its text: the message shown is kArrivalNotice.
    if (notice)
        Clock::instance().schedule(
            0, [this] { _showArrivalNotice(); }, this);
}

DashboardScreen::~DashboardScreen() {
    // Expired first, so that edit, logout and the guarded settings callback stop before they touch
    // the page. The child widgets still exist at this point, since QWidget's destructor deletes
    // them after this body, so the toast can be dismissed.
    _lifetime.expire();
    _toasts->dismiss();
    _controller->dispose();
}

QCoro::Task<void> DashboardScreen::_runEdit() {
    const LifetimeToken lifetime = _lifetime.token();
    const std::optional<Identity> saved = co_await _ports.openEdit(this, _controller->identity());
    // The token is checked before any member is used. An empty result means there is nothing to
    // take over, and the identity stays as it is.
    if (!lifetime.alive() || !saved) co_return;
    // The page is not redrawn directly: the controller notifies its listeners, and _onUpdate()
    // rebuilds the parts.
    _controller->updateIdentity(*saved);
}

QCoro::Task<void> DashboardScreen::_runLogout() {
    const LifetimeToken lifetime = _lifetime.token();
    // The sign-out runs to its end even when the page goes meanwhile.
    const std::shared_ptr<DashboardController> controller = _controller;
    // Without a confirmExit port the logout goes ahead unasked. If the page goes while the
    // question is open, the answer no longer counts and nobody is signed out.
    const bool confirmed = _ports.confirmExit ? co_await _ports.confirmExit(this) : true;
    if (!confirmed || !lifetime.alive()) co_return;
    // Uses the local pointer, which keeps the controller alive across the wait; the member goes
    // with the page.
    co_await controller->handleLogout();
}

QWidget *DashboardScreen::_buildActions(QWidget *parent) {
    auto *actions = new QWidget(parent);
    auto *layout = new QVBoxLayout(actions);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _roulette = new TapArea(nullptr, actions);
    _roulette->setObjectName(QStringLiteral("dashboardRouletteAction"));
    // The button drawn is 64 high; the other 20 give its glow room below.
    _roulette->setFixedHeight(84);
    tutorial::TutorialAnchor::place(_roulette, QStringLiteral("roulette"));
    _chats = new TapArea(nullptr, actions);
    _chats->setObjectName(QStringLiteral("dashboardChatsAction"));
    _chats->setFixedHeight(54);
    tutorial::TutorialAnchor::place(_chats, QStringLiteral("chats"));
    _chats->setPaint([](QPainter &painter, const QRectF &r) {
        painter.setBrush(whiteAt(0.03));
        painter.setPen(QPen(whiteAt(0.14), 0.8));
        painter.drawRoundedRect(r.adjusted(0.4, 0.4, -0.4, -0.4), 18, 18);
        const double w = identity::textWidth(QStringLiteral("CHATS"), {13, kBlack, 3.5, Qt::white});
        const double left = r.center().x() - (w + 30) / 2;
        painter.setFont(ui::Fonts::icons(18));
        painter.setPen(whiteAt(0.7));
        painter.drawText(QRectF(left, r.top(), 20, r.height()), Qt::AlignCenter, kChatGlyph);
        paintText(painter, QRectF(left + 30, r.top(), w + 4, r.height()), QStringLiteral("CHATS"),
                  {13, kBlack, 3.5, whiteAt(0.85)}, Qt::AlignLeft | Qt::AlignVCenter);
    });
    layout->addWidget(_roulette);
    layout->addWidget(_chats);
    return actions;
}

// Worked out from the controller's identity on every call, so after an edit the next call returns
// the new colour.
QColor DashboardScreen::accentColor() const { return IdentityUI::uniqueColor(_controller->identity()); }

QString DashboardScreen::toastMessage() const {
    const auto &current = _toasts->current();
    return current ? current->message : QString();
}

// Runs at construction and on every update that does not lead to the expired screen, including a
// token load that changes nothing in the identity. The parts therefore have to cope with being
// given the same values again.
void DashboardScreen::_rebuild() {
    const QColor accent = accentColor();
    const Identity &identity = _controller->identity();
    _background->setAccentColor(accent);
    _topBar->setAccent(accent);
    _module->setIdentity(identity, accent);
    _ghost->setState(identity.ghostMode, accent);
    _location->setState(identity.shareLocation, accent);
    // The accent is captured by value because the button keeps this function and runs it later,
    // when the local variables are gone.
    _roulette->setPaint([accent](QPainter &painter, const QRectF &r) {
        const QRectF frame(r.left(), r.top(), r.width(), 64);
        // The glow stays inside the control's box: under the frame, inset from its sides.
        ui::QPainterCanvas canvas(painter);
        // The shadow ends at 64 + 4 = 68 of the control's 84, which leaves 16 below it for a blur
        // of 12.
        canvas.drawBoxShadow(frame.adjusted(14, 10, -14, 0), 20,
                             {.color = withOpacity(accent, 0.28), .blurRadius = 12, .spread = 0, .offset = {0, 4}});
        QLinearGradient gradient(frame.topLeft(), frame.topRight());
        gradient.setColorAt(0, accent);
        // The right end is the accent moved 35 percent of the way to purple, so it still follows
        // the identity's colour.
        gradient.setColorAt(1, ui::lerpColor(accent, kPurple, 0.35));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(frame, 20, 20);
        painter.setBrush(ui::argb(0xFF08080E));
        // The dark fill leaves a gradient outline 1.5 wide. Its radius is smaller by the same
        // amount, 20 - 1.5 = 18.5, so the outline stays even around the corners.
        painter.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 18.5, 18.5);
        const double w = identity::textWidth(QStringLiteral("ZEMI ROULETTE"), {14, kBlack, 3.5, Qt::white});
        const double left = frame.center().x() - (w + 32) / 2;
        painter.setFont(ui::Fonts::icons(20));
        painter.setPen(accent);
        painter.drawText(QRectF(left, frame.top(), 22, frame.height()), Qt::AlignCenter, kTargetGlyph);
        paintText(painter, QRectF(left + 32, frame.top(), w + 4, frame.height()), QStringLiteral("ZEMI ROULETTE"),
                  {14, kBlack, 3.5, Qt::white}, Qt::AlignLeft | Qt::AlignVCenter);
    });
    update();
}

void DashboardScreen::_onUpdate() {
    // Expiry comes before everything else: no warning is scheduled and no part is rebuilt on a
    // page about to be replaced.
    if (_controller->expired()) {
        _leaveForExpiredScreen();
        return;
    }
    if (_controller->warningPending()) {
        // Cleared before the bar is scheduled, so another update in the meantime does not schedule
        // a second one.
        _controller->clearWarningPending();
        Clock::instance().schedule(
            0, [this] { _showExpiryWarning(); }, this);
    }
    _rebuild();
}

void DashboardScreen::_leaveForExpiredScreen() {
    // The expired flag stays set, so any later notification leads here again; this check keeps it
    // to one navigation.
    if (_leaving) return;
    _leaving = true;
    const QColor accent = accentColor();
    // After the current frame, and only while the dashboard is still there.
    Clock::instance().schedule(
        0,
        [this, accent] {
            // Looked up when the callback runs, not when it is scheduled, so the page's place at
            // that moment counts.
            ui::Navigator *navigator = ui::Navigator::of(this);
            if (!navigator) return;
            // Replaces whatever lies on top; the expired screen clears the stack.
            startDetached(navigator->replaceNamed(routes::kIdentityExpired, QVariant::fromValue(accent)),
                          QStringLiteral("Identity expired"));
        },
        this);
}

void DashboardScreen::_showArrivalNotice() {
    _toasts->show(ui::ZemiToastData(QString::fromLatin1(kArrivalNotice), ui::ZemiToastType::success), kNoticeMs);
    // The toast's height depends on what it shows, so its place is worked out again once the
    // message is in.
    _layoutOverlays();
}

void DashboardScreen::_showExpiryWarning() {
    // The application's host: shown over whatever screen is current.
    if (ui::SnackbarHost *host = ui::SnackbarHost::of(this)) host->show(new ExpiryWarningBar, kWarningMs);
}

// The one way into the logout, so the question in _runLogout() is asked whoever calls it.
void DashboardScreen::requestLogout() { startDetached(_runLogout(), QStringLiteral("Logout")); }

void DashboardScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _layoutOverlays();
}

// These widgets are in no layout, so this must run after every resize and whenever the toast's
// content changes.
void DashboardScreen::_layoutOverlays() {
    _background->setGeometry(rect());
    _scope->setGeometry(rect());
    const int toastHeight = _toast->heightForWidth(width());
    // Sits on the bottom edge: on a page 800 high a toast of 90 starts at 710. Raising it keeps it
    // above the tutorial layer, which covers the whole page.
    _toast->setGeometry(0, height() - toastHeight, width(), toastHeight);
    _toast->raise();
}

} // namespace cv::dashboard
