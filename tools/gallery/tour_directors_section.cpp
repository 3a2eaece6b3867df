// The guided tour's directors over their real screens at the moments that
// matter: the onboarding coach's two steps, the identity pointer on the name
// and on the photo, the dashboard's coach steps and the Safespace pointer.

#include <QApplication>
#include <QLineEdit>

#include "gallery.h"
#include "gallery_screens.h"
#include "tutorial/tutorial.h"
#include "tutorial/tutorial_scope.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/dashboard/dashboard_tutorial_director.h"
#include "ui/identity/identity_screen.h"
#include "ui/identity/identity_tutorial_director.h"
#include "ui/onboarding/onboarding_screen.h"
#include "ui/onboarding/onboarding_tutorial_director.h"
#include "ui/runtime/geometry.h"
#include "ui/safespace/screen/safespace_tutorial_director.h"
#include "ui/safespace/screen/safespace_view.h"
#include "ui/safespace/screen/safespace_view_state.h"

using namespace cv;
using namespace cv::gallery;

namespace {

// Shown at the window's size so the tour's scenes measure the real layout.
void stage(QWidget *screen) {
    // The size is set before showing, so the first layout already has the final measures. Handling
    // the events afterwards lets the show and resize take effect before a caller looks for the
    // tour's overlay.
    screen->resize(kScreenSize);
    screen->show();
    QApplication::processEvents();
}

// Moves the clock in frames until `done` holds.
void advanceUntil(const std::function<bool()> &done, qint64 limitMs = 10'000) {
    // The condition is tested before each frame, so one that already holds costs no time. The
    // default limit allows 625 frames of 16 ms on the gallery's clock; when it runs out the
    // function simply returns, without telling the caller.
    for (qint64 spent = 0; spent < limitMs && !done(); spent += 16) {
        advance(16);
        QApplication::processEvents();
    }
}

void startTour() {
    // Ending comes first to clear what an earlier scene left behind; the other way round it would
    // end the tour just started.
    tutorial::Tutorial::end();
    tutorial::Tutorial::setTourActive(true);
}

void shootOnboarding() {
    for (int step = 0; step < 2; ++step) {
        auto *screen = new ui::OnboardingScreen(ui::ShellServices{}, QStringLiteral("token"), {}, true);
        stage(screen);
        // Looks the director up afresh on each call because the overlay may appear only after some
        // frames. The cast gives null while there is no overlay or one of another type.
        auto director = [screen] {
            return qobject_cast<ui::OnboardingTutorialDirector *>(screen->tutorialScope()->overlay());
        };
        advanceUntil([&] { return director() && director()->coach(); });
        // The second picture needs one tap to leave the first step, after a pause that gives the
        // coach time to come in. The point is 30 pixels from the left and lower edges, measured on
        // the coach itself.
        if (step == 1) {
            ui::MascotCoachOverlay *coach = director()->coach();
            advance(600);
            coach->tapAt(QPointF(30, coach->height() - 30));
        }
        advance(1500);
        shootScreenInWindow(screen, QStringLiteral("tour_onboarding_coach_%1").arg(step + 1), 200);
    }
    tutorial::Tutorial::end();
}

void shootIdentity() {
    for (const bool named : {false, true}) {
        startTour();
        identity::IdentityScreen *screen = emptyIdentityForm();
        stage(screen);
        identity::IdentityTutorialDirector *director = screen->tourDirector();
        advance(1200);
        // The pointer comes after the search intro, so an intro that is still there is cut short
        // instead of waited for.
        if (director && director->intro()) director->intro()->finish();
        if (named) {
            // Found by object name, so this string has to stay equal to the one set on the form's
            // field.
            auto *field = screen->findChild<QLineEdit *>(QStringLiteral("identityNicknameField"));
            field->setText(QStringLiteral("Nova"));
            // Leaving the field ends the editing, and the flush then passes the controller's
            // change on at once. Both come before the long wait, in which the pointer moves on to
            // the photo.
            field->clearFocus();
            screen->controller()->flushNotifications();
        }
        advance(2000);
        shootScreenInWindow(
            screen,
            named ? QStringLiteral("tour_identity_pointer_avatar") : QStringLiteral("tour_identity_pointer_name"), 200);
    }
    tutorial::Tutorial::end();
}

void shootDashboard() {
    const Identity identity = sampleIdentity(QStringLiteral("LIFETIME"));
    for (int step = 0; step < 4; ++step) {
        startTour();
        auto *screen = new dashboard::DashboardScreen(identity, std::nullopt, {});
        stage(screen);
        auto director = [screen] {
            return qobject_cast<dashboard::DashboardTutorialDirector *>(screen->tutorialScope()->overlay());
        };
        advanceUntil([&] { return director() && director()->coach(); });
        // Each round starts on a fresh dashboard and taps once for each step to skip: none for the
        // first picture, three for the fourth. The pause before each tap lets the current step
        // settle.
        for (int tap = 0; tap < step; ++tap) {
            advance(900);
            ui::MascotCoachOverlay *coach = director()->coach();
            coach->tapAt(QPointF(5, coach->height() - 5));
        }
        advance(1500);
        shootScreenInWindow(screen, QStringLiteral("tour_dashboard_coach_%1").arg(step + 1), 200);
    }
    tutorial::Tutorial::end();
}

void shootSafespace() {
    startTour();
    const QColor accent = ui::argb(0xFF22C55E);
    // The view calls this to make its director once it has a scope. The colour is captured by
    // value, as the call may come after this function's locals are gone.
    auto *view = new safespace::SafespaceView(accent, [accent](tutorial::TutorialScope *scope) {
        return new safespace::SafespaceTutorialDirector(accent, scope);
    });
    safespace::SafespaceViewState state;
    // The lists stay empty, but the view must be out of its loading state for the tour to have the
    // real layout to point at.
    state.isLoading = false;
    view->setState(state);
    stage(view);
    advance(2500);
    shootScreenInWindow(view, QStringLiteral("tour_safespace_pointer"), 200);
    // The tour's state is global, so it is ended here to keep it out of the sections that follow.
    tutorial::Tutorial::end();
}

} // namespace

CV_GALLERY_SECTION(tour_directors) {
    shootOnboarding();
    shootIdentity();
    shootDashboard();
    shootSafespace();
}
