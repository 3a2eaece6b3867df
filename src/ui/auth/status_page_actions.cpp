/*
 * Fills a status page's column with its buttons and the support note and ties them to the
 * controller. Taps go to the controller, and a listener carries its sign-out state back to the
 * button.
 */
#include "ui/auth/status_page_actions.h"

#include <QPointer>
#include <QVBoxLayout>

#include "ui/auth/status_page_controller.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "util/async.h"

namespace cv::ui {

StatusPageActions addStatusPageActions(QVBoxLayout *column, StatusPagePrimary primary,
                                       StatusPageController &controller) {
    // Only the look is moved out, so the object name can still be read below.
    auto *primaryButton = new GradientButton(primary.label, std::move(primary.look));
    primaryButton->setObjectName(primary.objectName);
    column->addWidget(primaryButton);
    column->addSpacing(12);
    auto *signOut = new SignOutButton;
    signOut->setObjectName(QStringLiteral("signOutButton"));
    column->addWidget(signOut);
    column->addSpacing(16);
    column->addWidget(centredText(QStringLiteral("Contact support if you believe this is a mistake."),
                                  {.font = Fonts::text(10), .color = whiteAt(0.30), .letterSpacing = 0.3}));

    // The controller is the connections' context: a tap never reaches a
    // controller already gone.
    QObject::connect(primaryButton, &QAbstractButton::clicked, &controller, [&controller] { controller.proceed(); });
    QObject::connect(signOut, &QAbstractButton::clicked, &controller, [&controller] {
        // A click handler cannot await, so the sign-out runs detached; a tap during a running
        // sign-out starts nothing.
        if (!controller.isSigningOut()) startDetached(controller.signOut(), QStringLiteral("Sign-out"));
    });
    // The buttons may go before the controller does.
    controller.addListener([&controller, shown = QPointer<SignOutButton>(signOut)] {
        // Reads the flag afresh at each notice, whatever the notice was about.
        if (shown) shown->setBusy(controller.isSigningOut());
    });
    return {primaryButton, signOut};
}

} // namespace cv::ui
