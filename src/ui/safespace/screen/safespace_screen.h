#pragma once
// The Safespace: the likes the user received, the matches without a message
// yet and the conversations. From here the user likes back, removes a match,
// opens a conversation (through the one-time reveal while the match's real
// profile has not been shown), the roulette and the profile.
//
// The screen owns a SafespaceController for as long as it lives and draws
// a SafespaceView from it at every notification. Pages are pushed by name on
// the navigator that holds the screen: "/safespace-reveal" and
// "/safespace-chat" with the Match, "/profile".

#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "domain/models/identity.h"
#include "tutorial/tutorial_scope.h"
#include "ui/safespace/safespace_controller.h"
#include "util/lifetime_guard.h"

namespace cv::safespace {

class SafespaceView;

struct SafespaceScreenPorts {
    chat::SafespaceListServices list;
    // The identity the identity service last fetched or created: the accent
    // colour and the roulette's user. None: the default accent, no roulette.
    std::function<std::optional<Identity>()> currentIdentity;
    // Pushes the roulette for `me` (the app's openRouletteScreen).
    std::function<void(QWidget *from, const Identity &me)> openRoulette;
    // The director of the tour's "safespace" part; empty: the Safespace's own
    // pointer at the header.
    tutorial::TutorialScope::OverlayBuilder tutorialDirector;
};

class SafespaceScreen : public QWidget {
    Q_OBJECT
public:
    explicit SafespaceScreen(SafespaceScreenPorts ports, QWidget *parent = nullptr);
    ~SafespaceScreen() override;

    chat::SafespaceController *controller() const { return _controller.get(); }
    SafespaceView *view() const { return _view; }
    QColor accentColor() const { return _accent; }
    // Whether this screen has already shown the reveal of `partnerUuid`.
    bool revealShown(const QString &partnerUuid) const { return _revealShown.contains(partnerUuid); }

    // The flows behind the taps (tests call them directly too).
    void openChat(const Match &match);
    void confirmLikeBack(const IdentityLike &like);
    void showRemoveMatchDialog(const Match &match);
    void openProfile();
    void openRoulette();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> _openChat(Match match);
    QCoro::Task<void> _likeBack(IdentityLike like);
    QCoro::Task<void> _removeMatch(Match match);
    bool _takeReveal(const Match &match);
    void _refresh();

    SafespaceScreenPorts _ports;
    QColor _accent;
    std::shared_ptr<chat::SafespaceController> _controller;
    SafespaceView *_view;
    QSet<QString> _revealShown;
    LifetimeGuard _lifetime;
};

} // namespace cv::safespace
