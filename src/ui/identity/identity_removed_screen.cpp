/*
 * Builds a fixed status page, top to bottom: logo, animated emblem, title, explanation and two
 * buttons. The StatusPage base supplies the column and the clocks, and its frame signal drives the
 * emblem. The buttons act through the controller, which starts with the page and is disposed with
 * it.
 */
#include "ui/identity/identity_removed_screen.h"

#include <QVBoxLayout>

#include "ui/auth/status_page_actions.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "util/async.h"

namespace cv::ui {

IdentityRemovedScreen::IdentityRemovedScreen(ShellServices services, QWidget *parent)
    : StatusPage({.colour = argb(0xFF6366F1), .alphaBase = 0.08, .alphaPulse = 0.05}, kPulseMs, parent),
      _controller(chat::makeController<IdentityRemovedController>(std::move(services))) {
    setObjectName(QStringLiteral("identityRemovedScreen"));
    QVBoxLayout *col = column();
    addStatusLogo(col, 0.24);
    col->addSpacing(56);
    _emblem = new PainterView<RemovedOrbitPainter>(paintRemovedOrbit, {});
    _emblem->setFixedSize(160, 160);
    col->addWidget(_emblem, 0, Qt::AlignHCenter);
    col->addSpacing(48);
    auto *title = centredText(QStringLiteral("IDENTITY REMOVED"),
                              {.font = Fonts::text(18, QFont::Black), .color = Qt::white, .letterSpacing = 5});
    title->setObjectName(QStringLiteral("title"));
    col->addWidget(title);
    col->addSpacing(12);
    col->addWidget(centredLines(
        QStringLiteral("Your identity was removed by our\nmoderation team. You can create a\nnew one to keep zemiing."),
        {.font = Fonts::text(12), .color = whiteAt(0.55), .letterSpacing = 0.4, .lineHeight = 1.7}));
    col->addSpacing(48);
    const StatusPageActions actions =
        addStatusPageActions(col,
                             {.label = QStringLiteral("CREATE NEW IDENTITY"),
                              .objectName = QStringLiteral("createIdentityButton"),
                              .look = statusButtonLook(argb(0xFF6366F1), argb(0xFF8B5CF6), argb(0xFF07060D))},
                             *_controller);
    // The buttons are kept only for the accessors; their behaviour was wired when the controller
    // was passed in above.
    _create = actions.primary;
    _signOut = actions.signOut;
    // The emblem gets both clock values on each frame, so its orbit and pulse stay in step with
    // the page.
    connect(this, &StatusPage::frame, this,
            [this] { _emblem->setParams({.orbit = orbitClock().value(), .pulse = pulseClock().value()}); });
    startDetached(_controller->init(), QStringLiteral("Identity removed: init"));
}

// The controller is shared, so destroying the page need not destroy it; dispose() ends its work
// explicitly.
IdentityRemovedScreen::~IdentityRemovedScreen() { _controller->dispose(); }

} // namespace cv::ui
