#include "ui/identity/identity_removed_screen.h"

#include <QVBoxLayout>

#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "util/async.h"

namespace cv::ui {

IdentityRemovedScreen::IdentityRemovedScreen(ShellServices services, QWidget *parent)
    : StatusPage({.colour = argb(0xFF6366F1), .alphaBase = 0.08, .alphaPulse = 0.05}, kPulseMs, parent),
      _controller(new IdentityRemovedController(std::move(services), this)) {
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
    _create = new GradientButton(QStringLiteral("CREATE NEW IDENTITY"),
                                 statusButtonLook(argb(0xFF6366F1), argb(0xFF8B5CF6), argb(0xFF07060D)));
    _create->setObjectName(QStringLiteral("createIdentityButton"));
    col->addWidget(_create);
    col->addSpacing(12);
    _signOut = new SignOutButton;
    _signOut->setObjectName(QStringLiteral("signOutButton"));
    col->addWidget(_signOut);
    col->addSpacing(16);
    col->addWidget(centredText(QStringLiteral("Contact support if you believe this is a mistake."),
                               {.font = Fonts::text(10), .color = whiteAt(0.30), .letterSpacing = 0.3}));

    connect(_create, &QAbstractButton::clicked, this, [this] { _controller->navigateToOnboarding(); });
    connect(_signOut, &QAbstractButton::clicked, this, [this] {
        if (!_controller->isSigningOut()) startDetached(_controller->signOut(), QStringLiteral("Sign-out"));
    });
    _controller->addListener([this] { _signOut->setBusy(_controller->isSigningOut()); });
    connect(this, &StatusPage::frame, this,
            [this] { _emblem->setParams({.orbit = orbitClock().value(), .pulse = pulseClock().value()}); });
    startDetached(_controller->init(), QStringLiteral("Identity removed: init"));
}

} // namespace cv::ui
