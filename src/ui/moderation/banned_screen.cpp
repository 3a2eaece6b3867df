/*
 * Builds the suspended-account page as one column on top of StatusPage and keeps its emblem
 * moving. The constructor makes the controller, fills the column from top to bottom and hands the
 * controller to the shared action buttons. From then on each frame signal carries the current
 * clock values into the emblem.
 */
#include "ui/moderation/banned_screen.h"

#include <QVBoxLayout>

#include "ui/auth/status_page_actions.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"

namespace cv::ui {

// The controller is made in the initialiser list because the body passes it to
// addStatusPageActions.
BannedScreen::BannedScreen(ShellServices services, QWidget *parent)
    : StatusPage({.colour = argb(0xFFEF4444), .alphaBase = 0.07, .alphaPulse = 0.05}, kPulseMs, parent),
      _controller(chat::makeController<BannedController>(std::move(services))) {
    setObjectName(QStringLiteral("bannedScreen"));
    QVBoxLayout *col = column();
    addStatusLogo(col, 0.24);
    col->addSpacing(56);
    _emblem = new StatusEmblemView(paintStatusEmblem, {.kind = StatusEmblem::banned, .orbit = 0, .pulse = 0});
    _emblem->setFixedSize(160, 160);
    col->addWidget(_emblem, 0, Qt::AlignHCenter);
    col->addSpacing(48);
    auto *title = centredText(QStringLiteral("ACCOUNT SUSPENDED"),
                              {.font = Fonts::text(18, QFont::Black), .color = Qt::white, .letterSpacing = 5});
    title->setObjectName(QStringLiteral("title"));
    col->addWidget(title);
    col->addSpacing(12);
    col->addWidget(
        centredLines(QStringLiteral("Your account has been suspended\nfor violating our community guidelines."),
                     {.font = Fonts::text(12), .color = whiteAt(0.55), .letterSpacing = 0.4, .lineHeight = 1.7}));
    col->addSpacing(48);
    const StatusPageActions actions =
        addStatusPageActions(col,
                             {.label = QStringLiteral("TRY AGAIN"),
                              .objectName = QStringLiteral("tryAgainButton"),
                              .look = statusButtonLook(argb(0xFFEF4444), argb(0xFFB91C1C), argb(0xFF0D0408))},
                             *_controller);
    _tryAgain = actions.primary;
    _signOut = actions.signOut;
    // The whole parameter set is passed on every frame, so the kind is repeated beside the two
    // clock values.
    connect(this, &StatusPage::frame, this, [this] {
        _emblem->setParams(
            {.kind = StatusEmblem::banned, .orbit = orbitClock().value(), .pulse = pulseClock().value()});
    });
}

// Disposed explicitly: the controller is shared, so another holder could keep it alive after the
// page.
BannedScreen::~BannedScreen() { _controller->dispose(); }

} // namespace cv::ui
