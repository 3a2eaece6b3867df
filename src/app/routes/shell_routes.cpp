/*
 * Builds the pages a user passes on the way in and the set of service hooks those pages share.
 * shellServicesFrom turns the locator into a struct of callbacks, and each builder makes a fresh
 * set for its page. Services the flow cannot do without are fetched with get, while the others use
 * find and are skipped when absent. Navigation hooks start their task and return at once, so a
 * page never waits for the route it opens.
 */
#include "app/routes/shell_routes.h"

#include <QPointer>
#include <QTime>

#include "app/routes/settings_routes.h"
#include "app/wiring/chat_list_wiring.h"
#include "app/wiring/safespace_inbox_wiring.h"
#include "app/wiring/tour_wiring.h"
#include "data/services/auth/auth_service.h"
#include "data/services/core/logger.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/repair/session_recovery_service.h"
#include "routing/app_router.h"
#include "routing/navigation_service.h"
#include "routing/route_names.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/splash_screen.h"
#include "ui/identity/identity_removed_screen.h"
#include "ui/kit/confirm_dialogs.h"
#include "ui/kit/themes/time_of_day_service.h"
#include "ui/kit/themes/time_palette.h"
#include "ui/moderation/banned_screen.h"
#include "ui/onboarding/onboarding_screen.h"
#include "util/async.h"

namespace cv {

namespace {

// The coroutines from here to connectLive own their service through the by-value parameter, so it
// outlives the wait even if the page that started the call is closed.
QCoro::Task<std::optional<QString>> readToken(std::shared_ptr<AuthService> auth) {
    co_return co_await auth->accessToken();
}
QCoro::Task<std::optional<AuthResponse>> signIn(std::shared_ptr<AuthService> auth) {
    co_return co_await auth->signInWithGoogle();
}
QCoro::Task<void> logout(std::shared_ptr<AuthService> auth) { co_await auth->logout(); }
QCoro::Task<void> ensureKeys(std::shared_ptr<EncryptionService> encryption) { co_await encryption->ensureLocalKeys(); }
QCoro::Task<void> synchronizeKeys(std::shared_ptr<EncryptionService> encryption) {
    co_await encryption->synchronizeWithServer();
}
QCoro::Task<std::optional<Identity>> fetchIdentity(std::shared_ptr<IdentityService> identities) {
    co_return co_await identities->getIdentity();
}
QCoro::Task<void> connectLive(std::shared_ptr<WebSocketService> live) { co_await live->connect(); }
// An already finished task, so a hook whose service is absent can return the same type as one that
// has work to do, and the caller awaits both alike.
QCoro::Task<void> nothing() { co_return; }

using Navigate = QCoro::Task<QVariant> (NavigationService::*)(QString, QVariant);

// Makes one hook for either way of replacing pages: the member pointer picks the NavigationService
// method, and the service is looked up at each call. A missing service is logged with the route
// and the request is dropped.
std::function<void(const QString &, const QVariant &)> navigation(Injector *at, Navigate how) {
    return [at, how](const QString &route, const QVariant &argument) {
        auto service = at->find<NavigationService>();
        if (!service) {
            Logger::error(QStringLiteral("No navigation for ") + route);
            return;
        }
        // Not awaited: a push completes only when its route is popped.
        startDetached(((*service).*how)(route, argument), QStringLiteral("Navigation to ") + route);
    };
}

// Only the route is passed on; the unnamed argument is not used. The service is a raw pointer that
// this coroutine does not keep alive, so it relies on the locator's hold on it.
QCoro::Task<QVariant> pushNamed(NavigationService *service, QString route, QVariant) {
    co_return co_await service->navigateTo(std::move(route));
}

} // namespace

ui::ShellServices shellServicesFrom(Injector &locator) {
    Injector *at = &locator;
    ui::ShellServices services;
    services.accessToken = [at] { return readToken(at->get<AuthService>()); };
    services.signInWithGoogle = [at] { return signIn(at->get<AuthService>()); };
    services.logout = [at] { return logout(at->get<AuthService>()); };
    // Optional, like the key synchronization and the live connection below: without the service
    // the task completes at once and the flow goes on.
    services.ensureLocalKeys = [at] {
        auto encryption = at->find<EncryptionService>();
        return encryption ? ensureKeys(encryption) : nothing();
    };
    services.synchronizeKeysWithServer = [at] {
        auto encryption = at->find<EncryptionService>();
        return encryption ? synchronizeKeys(encryption) : nothing();
    };
    services.getIdentity = [at] { return fetchIdentity(at->get<IdentityService>()); };
    services.clearIdentityCaches = [at] {
        if (auto identities = at->find<IdentityService>()) identities->clearCaches();
    };
    services.connectLive = [at] {
        auto live = at->find<WebSocketService>();
        return live ? connectLive(live) : nothing();
    };
    // The two bind hooks are made while the struct is filled, by the wiring functions, unlike the
    // lambdas around them.
    services.bindChatList = chat::chatListBindHook(locator);
    services.bindSafespaceInbox = chat::safespaceInboxBindHook(locator);
    services.startSessionRecovery = [at] {
        if (auto recovery = at->find<SessionRecoveryService>()) recovery->start();
    };
    // Kept apart from the navigation helper because navigateTo is given the route alone. The
    // argument a caller supplies has no effect here, while replaceWith and replaceAll forward
    // theirs.
    services.navigateTo = [at](const QString &route, const QVariant &) {
        auto service = at->find<NavigationService>();
        if (!service) {
            Logger::error(QStringLiteral("No navigation for ") + route);
            return;
        }
        startDetached(pushNamed(service.get(), route, {}), QStringLiteral("Navigation to ") + route);
    };
    services.replaceWith = navigation(at, &NavigationService::replaceWith);
    services.replaceAll = navigation(at, &NavigationService::pushAndRemoveUntil);
    services.markTourSeen = [at] { markTourSeen(*at); };
    return services;
}

// Public so that code other than the route can open the same page with its own choice of
// forceTour. The exit dialog and the settings opener are passed in as functions, which keeps the
// screen free of the routes.
QWidget *buildOnboardingScreen(Injector &locator, const QString &token, bool forceTour) {
    auto *onboarding = new ui::OnboardingScreen(
        shellServicesFrom(locator), token, [](QWidget *context) { return ui::showExitConfirmDialog(context); },
        forceTour);
    onboarding->setOpenSettings(openSettingsScreen);
    return onboarding;
}

void registerShellRoutes(Injector &locator) {
    Injector *at = &locator;
    AppRouter::setPageBuilder(routes::kRoot, [at](const QVariant &) -> QWidget * {
        // The splash screen gets a way to turn a route name and argument into a page through
        // AppRouter, without depending on the router itself.
        return new ui::SplashScreen(shellServicesFrom(*at), [](const QString &route, const QVariant &argument) {
            return AppRouter::generateRoute(ui::RouteSettings{route, argument});
        });
    });
    AppRouter::setPageBuilder(routes::kLogin, [at](const QVariant &) -> QWidget * {
        // The footer's links push the legal page in the accent of the hour.
        auto page = std::make_shared<QPointer<QWidget>>();
        // The link callback needs the page that is still being constructed, so it captures a
        // shared box that is filled once the constructor has returned. The box holds a QPointer,
        // which turns null when the page is destroyed, and a late call then does nothing.
        auto *login = new ui::LoginScreen(shellServicesFrom(*at), [page](ui::LegalPage which) {
            if (!*page) return;
            // Worked out at the click, not when the page was built: a page opened at 11 and
            // clicked at 21 uses the accent of the phase for hour 21.
            const QColor accent = ui::TimePalette::forPhase(ui::phaseForHour(QTime::currentTime().hour())).accent;
            // Translates the login screen's own enum into the configuration's; each value other
            // than privacy opens the terms.
            openLegalPage(*page, which == ui::LegalPage::privacy ? LegalPageKind::privacy : LegalPageKind::terms,
                          accent);
        });
        *page = login;
        return login;
    });
    AppRouter::setPageBuilder(
        routes::kBanned, [at](const QVariant &) -> QWidget * { return new ui::BannedScreen(shellServicesFrom(*at)); });
    AppRouter::setPageBuilder(routes::kIdentityRemoved, [at](const QVariant &) -> QWidget * {
        return new ui::IdentityRemovedScreen(shellServicesFrom(*at));
    });
    // A new user meets the guided tour: the onboarding opens it until this
    // account has seen (or skipped) its first part.
    AppRouter::setPageBuilder(routes::kOnboarding, [at](const QVariant &token) -> QWidget * {
        // The tour flag is read each time the page is built, so once the tour is marked as seen
        // the next onboarding opens with forceTour false. A token argument that cannot become text
        // arrives as an empty string.
        return buildOnboardingScreen(*at, token.toString(), !isTourSeen(*at));
    });
}

} // namespace cv
