// The road in: splash, server offline, login, banned, identity removed and
// onboarding, each in its main states over services that answer at once or
// never.

#include "gallery.h"

#include "ui/auth/login_screen.h"
#include "ui/auth/server_offline_view.h"
#include "ui/auth/splash_screen.h"
#include "ui/identity/identity_removed_screen.h"
#include "ui/kit/themes/time_of_day_service.h"
#include "ui/moderation/banned_screen.h"
#include "ui/onboarding/onboarding_screen.h"
#include "util/async.h"
#include "util/deferred.h"

namespace cv::gallery {
namespace {

// An answer that never comes: the screen stays in its waiting state.
template <typename T> QCoro::Task<T> never() {
    // Being static, the Deferred outlives every screen that waits on it. Each T gets its own, so
    // all callers waiting for the same type share one, and completing it would wake them all.
    static Deferred<T> pending;
    co_return co_await pending;
}
QCoro::Task<void> neverVoid() {
    static Deferred<void> pending;
    co_await pending;
}
// Answers without suspending and without a session, which takes a sign-in to its error state
// instead of leaving it waiting.
QCoro::Task<std::optional<AuthResponse>> noSession() { co_return std::nullopt; }

// Sets just these three services and leaves the rest at their defaults. Callers get their own copy
// and may replace single entries, as the refused login does.
ui::ShellServices waiting() {
    ui::ShellServices services;
    services.accessToken = [] { return never<std::optional<QString>>(); };
    services.signInWithGoogle = [] { return never<std::optional<AuthResponse>>(); };
    services.logout = [] { return neverVoid(); };
    return services;
}

// The phase only goes into the shot names. The caller must set the matching time-of-day override
// first, or the picture and its name disagree.
void shootLogins(const QString &phase) {
    shootScreen(new ui::LoginScreen(waiting()), "road_login_" + phase);

    auto *loading = new ui::LoginScreen(waiting());
    // This sign-in never finishes, so it is started detached instead of being awaited, which would
    // hang the section. The flush then brings the signing-in state to the screen.
    startDetached(loading->controller().handleGoogleSignIn(), "gallery sign-in");
    loading->controller().flushNotifications();
    shootScreen(loading, "road_login_signing_in_" + phase);
}

} // namespace

CV_GALLERY_SECTION(road) {
    auto &time = ui::TimeOfDayService::instance();

    shootScreen(new ui::SplashScreen(waiting(), {}), "road_splash", 1200);
    shootScreen(new ui::ServerOfflineView([] {}, true), "road_server_offline", 1700);
    shootScreen(new ui::ServerOfflineView({}, false), "road_server_offline_preview", 1700);

    time.setOverride(ui::TimeOfDayPhase::night);
    shootLogins("night");
    // This override stays in force past the two logins: the refused login and the first onboarding
    // shot are taken under it too.
    time.setOverride(ui::TimeOfDayPhase::day);
    shootLogins("day");

    // Only the sign-in answer changes; the access token and logout still wait forever.
    ui::ShellServices refused = waiting();
    refused.signInWithGoogle = [] { return noSession(); };
    auto *failed = new ui::LoginScreen(refused);
    startDetached(failed->controller().handleGoogleSignIn(), "gallery sign-in");
    failed->controller().flushNotifications();
    shootScreen(failed, "road_login_error_day");

    shootScreen(new ui::OnboardingScreen(waiting(), "token"), "road_onboarding_day", 1200);
    // Night holds from here to the end, so the banned and identity-removed shots are night
    // pictures although their names do not say so.
    time.setOverride(ui::TimeOfDayPhase::night);
    shootScreen(new ui::OnboardingScreen(waiting(), "token"), "road_onboarding_night", 1200);

    shootScreen(new ui::BannedScreen(waiting()), "road_banned", 1700);
    auto *signingOut = new ui::BannedScreen(waiting());
    // The click goes through the real button, and its logout waits on neverVoid, so the screen is
    // caught while still signing out.
    signingOut->signOutButton()->click();
    shootScreen(signingOut, "road_banned_signing_out", 1700);

    shootScreen(new ui::IdentityRemovedScreen(waiting()), "road_identity_removed", 1700);
    // The service is a shared instance, so an override left in place would carry over into
    // whatever is shot next.
    time.clearOverride();
}

} // namespace cv::gallery
