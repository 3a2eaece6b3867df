#include "ui/safespace/screen/safespace_screen.h"

#include <QResizeEvent>

#include "domain/models/identity_ui.h"
#include "ui/runtime/navigator.h"
#include "ui/safespace/screen/safespace_dialogs.h"
#include "ui/safespace/screen/safespace_view.h"
#include "ui/safespace/screen/safespace_view_state.h"
#include "util/async.h"

namespace cv::safespace {

namespace {

ui::Navigator *navigatorOf(const QWidget *widget) {
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<ui::Navigator *>(w)) return navigator;
    return nullptr;
}

QCoro::Task<void> runLikeBack(QPointer<SafespaceScreen> screen, std::shared_ptr<chat::SafespaceController> list,
                              IdentityLike like) {
    const bool confirmed = co_await askSafespaceQuestion(
        screen, likeBackQuestion(like.sender.nickname, screen ? screen->accentColor() : kDefaultAccent));
    if (!confirmed || !screen) co_return;
    co_await list->likeBack(std::move(like));
}

QCoro::Task<void> runRemoveMatch(QPointer<SafespaceScreen> screen, std::shared_ptr<chat::SafespaceController> list,
                                 Match match) {
    const bool confirmed = co_await askSafespaceQuestion(screen, removeMatchQuestion(match.displayName()));
    if (!confirmed || !screen) co_return;
    co_await list->removeMatch(match.partnerUuid);
}

} // namespace

// Through the reveal once per partner while it is pending, then the chat;
// every step after a page or a call first checks the screen is still there.
QCoro::Task<void> runOpenChat(QPointer<SafespaceScreen> screen, Match match) {
    std::shared_ptr<chat::SafespaceController> list = screen->_controller;
    if (screen->_takeReveal(match)) {
        ui::Navigator *navigator = navigatorOf(screen);
        if (!navigator) co_return;
        co_await navigator->pushNamed(SafespaceScreen::kRevealRoute, QVariant::fromValue(match));
        if (!screen) co_return;
        co_await list->markRevealSeen(match.partnerUuid);
        if (!screen) co_return;
    }
    ui::Navigator *navigator = navigatorOf(screen);
    if (!navigator) co_return;
    co_await navigator->pushNamed(SafespaceScreen::kChatRoute, QVariant::fromValue(match));
    if (!screen) co_return;
    screen->_refresh();
}

SafespaceScreen::SafespaceScreen(SafespaceScreenPorts ports, QWidget *parent)
    : QWidget(parent), _ports(std::move(ports)) {
    setObjectName(QStringLiteral("SafespaceScreen"));
    const std::optional<Identity> me = _ports.currentIdentity ? _ports.currentIdentity() : std::nullopt;
    _accent = me ? IdentityUI::uniqueColor(*me) : kDefaultAccent;
    _view = new SafespaceView(_accent, _ports.tutorialDirector, this);
    _controller = chat::SafespaceController::create(_ports.list);
    _controller->addListener([this] { _view->setState(viewStateOf(*_controller)); });
    _view->setState(viewStateOf(*_controller));

    connect(_view, &SafespaceView::likeTapped, this, &SafespaceScreen::confirmLikeBack);
    connect(_view, &SafespaceView::matchTapped, this, &SafespaceScreen::openChat);
    connect(_view, &SafespaceView::removeRequested, this, &SafespaceScreen::showRemoveMatchDialog);
    connect(_view, &SafespaceView::profileRequested, this, &SafespaceScreen::openProfile);
    connect(_view, &SafespaceView::rouletteRequested, this, &SafespaceScreen::openRoulette);
}

SafespaceScreen::~SafespaceScreen() { _controller->dispose(); }

bool SafespaceScreen::_takeReveal(const Match &match) {
    if (!match.revealPending || _revealShown.contains(match.partnerUuid)) return false;
    const bool hasProfile = match.profile.has_value();
    const bool hasImage = match.partnerImageUrl && !match.partnerImageUrl->isEmpty();
    if (!hasProfile && !hasImage) return false;
    _revealShown.insert(match.partnerUuid);
    return true;
}

void SafespaceScreen::_refresh() { startDetached(_controller->silentRefresh(), QStringLiteral("Safespace refresh")); }

void SafespaceScreen::openChat(const Match &match) {
    startDetached(runOpenChat(QPointer<SafespaceScreen>(this), match), QStringLiteral("Open Safespace chat"));
}

void SafespaceScreen::confirmLikeBack(const IdentityLike &like) {
    startDetached(runLikeBack(QPointer<SafespaceScreen>(this), _controller, like), QStringLiteral("Like back"));
}

void SafespaceScreen::showRemoveMatchDialog(const Match &match) {
    startDetached(runRemoveMatch(QPointer<SafespaceScreen>(this), _controller, match), QStringLiteral("Remove match"));
}

void SafespaceScreen::openProfile() {
    if (ui::Navigator *navigator = navigatorOf(this))
        startDetached(navigator->pushNamed(kProfileRoute), QStringLiteral("Open profile"));
}

void SafespaceScreen::openRoulette() {
    const std::optional<Identity> me = _ports.currentIdentity ? _ports.currentIdentity() : std::nullopt;
    if (!me || !_ports.openRoulette) return;
    _ports.openRoulette(this, *me);
}

void SafespaceScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _view->setGeometry(rect());
}

} // namespace cv::safespace
