/*
 * Connects the Safespace view to its controller, the dialogs and the navigator. Controller changes
 * become a fresh view state, and the view's signals start actions here. Actions that wait for a
 * page or an answer run as detached coroutines, each holding a lifetime token and its own
 * reference to the controller, because the screen can be destroyed while they are suspended.
 */
#include "ui/safespace/screen/safespace_screen.h"

#include <QResizeEvent>

#include "domain/models/identity_ui.h"
#include "routing/route_names.h"
#include "ui/runtime/navigator.h"
#include "ui/safespace/screen/safespace_dialogs.h"
#include "ui/safespace/screen/safespace_tutorial_director.h"
#include "ui/safespace/screen/safespace_view.h"
#include "ui/safespace/screen/safespace_view_state.h"
#include "util/async.h"

namespace cv::safespace {

// Through the reveal once per partner while it is pending, then the chat;
// every step after a page or a call first checks the screen is still there.
QCoro::Task<void> SafespaceScreen::_openChat(Match match) {
    const LifetimeToken lifetime = _lifetime.token();
    // This reference keeps the controller object alive across the waits, even if the screen and
    // its own reference are gone.
    const std::shared_ptr<chat::SafespaceController> list = _controller;
    // Also records the partner as shown, so it must be asked just once per tap.
    if (_takeReveal(match)) {
        ui::Navigator *navigator = ui::Navigator::of(this);
        if (!navigator) co_return;
        co_await navigator->pushNamed(routes::kSafespaceReveal, QVariant::fromValue(match));
        if (!lifetime.alive()) co_return;
        co_await list->markRevealSeen(match.partnerUuid);
        if (!lifetime.alive()) co_return;
    }
    // Looked up afresh, since the reveal may have been open in between.
    ui::Navigator *navigator = ui::Navigator::of(this);
    if (!navigator) co_return;
    co_await navigator->pushNamed(routes::kSafespaceChat, QVariant::fromValue(match));
    if (!lifetime.alive()) co_return;
    // Reached when the chat page has closed, so the list catches up with what happened there.
    _refresh();
}

// Takes the like by value: the coroutine's own copy outlives the caller's reference while the
// dialog is open. The nickname is read before the like is moved into the controller call.
QCoro::Task<void> SafespaceScreen::_likeBack(IdentityLike like) {
    const LifetimeToken lifetime = _lifetime.token();
    const std::shared_ptr<chat::SafespaceController> list = _controller;
    const bool confirmed = co_await askSafespaceQuestion(this, likeBackQuestion(like.sender.nickname, _accent));
    if (!confirmed || !lifetime.alive()) co_return;
    co_await list->likeBack(std::move(like));
}

QCoro::Task<void> SafespaceScreen::_removeMatch(Match match) {
    const LifetimeToken lifetime = _lifetime.token();
    const std::shared_ptr<chat::SafespaceController> list = _controller;
    const bool confirmed = co_await askSafespaceQuestion(this, removeMatchQuestion(match.displayName()));
    // A refusal and a destroyed screen end the same way, with the match left in place.
    if (!confirmed || !lifetime.alive()) co_return;
    co_await list->removeMatch(match.partnerUuid);
}

SafespaceScreen::SafespaceScreen(SafespaceScreenPorts ports, QWidget *parent)
    : QWidget(parent), _ports(std::move(ports)) {
    setObjectName(QStringLiteral("SafespaceScreen"));
    // The identity port is optional; without it, or without an identity, the default accent is
    // used. The accent is set once, before the view that is built with it.
    const std::optional<Identity> me = _ports.currentIdentity ? _ports.currentIdentity() : std::nullopt;
    _accent = me ? IdentityUI::uniqueColor(*me) : kDefaultAccent;
    tutorial::TutorialScope::OverlayBuilder director = _ports.tutorialDirector;
    if (!director)
        director = [accent = _accent](tutorial::TutorialScope *scope) {
            return new SafespaceTutorialDirector(accent, scope);
        };
    _view = new SafespaceView(_accent, std::move(director), this);
    _controller = chat::SafespaceController::create(_ports.list);
    // The view must exist by now, as the listener writes to it. The call after it fills the view
    // at once, without waiting for a change.
    _controller->addListener([this] { _view->setState(viewStateOf(*_controller)); });
    _view->setState(viewStateOf(*_controller));

    connect(_view, &SafespaceView::likeTapped, this, &SafespaceScreen::confirmLikeBack);
    connect(_view, &SafespaceView::matchTapped, this, &SafespaceScreen::openChat);
    connect(_view, &SafespaceView::removeRequested, this, &SafespaceScreen::showRemoveMatchDialog);
    connect(_view, &SafespaceView::profileRequested, this, &SafespaceScreen::openProfile);
    connect(_view, &SafespaceView::rouletteRequested, this, &SafespaceScreen::openRoulette);
}

SafespaceScreen::~SafespaceScreen() {
    // Expired before the controller is disposed, so a coroutine that resumes from here on stops at
    // its next check. The view is still there at this point, because Qt deletes children only
    // after this body.
    _lifetime.expire();
    _controller->dispose();
}

// Decides whether this tap goes through the reveal, and takes that chance if so. It needs a
// pending reveal, a partner not yet revealed on this screen, and something to show: a profile or a
// non-empty image URL. With neither, nothing is recorded, so a later tap can still reveal once the
// data has arrived.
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
    // The match is copied into the coroutine when it is called, so the reference need not outlast
    // this line.
    startDetached(_openChat(match), QStringLiteral("Open Safespace chat"));
}

void SafespaceScreen::confirmLikeBack(const IdentityLike &like) {
    startDetached(_likeBack(like), QStringLiteral("Like back"));
}

void SafespaceScreen::showRemoveMatchDialog(const Match &match) {
    startDetached(_removeMatch(match), QStringLiteral("Remove match"));
}

void SafespaceScreen::openProfile() {
    if (ui::Navigator *navigator = ui::Navigator::of(this))
        startDetached(navigator->pushNamed(routes::kProfile), QStringLiteral("Open profile"));
}

void SafespaceScreen::openRoulette() {
    // Asks for the identity again instead of relying on the one seen at construction, which may
    // have changed since. Without an identity or a port the request is dropped.
    const std::optional<Identity> me = _ports.currentIdentity ? _ports.currentIdentity() : std::nullopt;
    if (!me || !_ports.openRoulette) return;
    _ports.openRoulette(this, *me);
}

void SafespaceScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _view->setGeometry(rect());
}

} // namespace cv::safespace
