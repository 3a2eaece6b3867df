/*
 * Connects the settings hub, the legal page, the accounts screen and the profile screen to the
 * services behind them. The first two are pushed straight onto the navigator of the calling
 * widget, while the other two are built by AppRouter when their routes are opened. Each screen but
 * the legal one gets a struct of callbacks, and most callbacks start a small coroutine that
 * forwards to one service. The settings and accounts callbacks look their service up when they
 * run; the profile callbacks mostly hold services fetched while the page was built.
 */
#include "app/routes/settings_routes.h"

#include "app/routes/shell_routes.h"
#include "data/services/account/account_switch_service.h"
#include "data/services/account/device_service.h"
#include "data/services/core/logger.h"
#include "data/services/export/export_archive_file.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/media/media_fetcher.h"
#include "data/services/media/network_image_loader.h"
#include "data/services/profile/profile_service.h"
#include "data/services/storage/account_manager.h"
#include "platform/plugin_registry.h"
#include "platform/share_plugin.h"
#include "platform/url_launcher_plugin.h"
#include "routing/app_router.h"
#include "routing/route_names.h"
#include "ui/chatkit/widgets/chat_media_folder.h"
#include "ui/identity/identity_platform.h"
#include "ui/kit/network_photo_source.h"
#include "ui/profile/profile_screen.h"
#include "ui/runtime/navigator.h"
#include "ui/settings/accounts_screen.h"
#include "ui/settings/legal_screen.h"
#include "ui/settings/settings_screen.h"
#include "util/async.h"
#include "util/private_files.h"

#include <QDateTime>
#include <QDir>

namespace cv {

namespace {

// With no launcher plugin the result is false rather than an exception, so a caller has one plain
// value to test.
QCoro::Task<bool> launchUrl(QUrl url) {
    auto launcher = platform::plugins().find<platform::UrlLauncherPlugin>();
    if (!launcher) co_return false;
    co_return co_await launcher->launch(std::move(url));
}

// This and the other forwarding coroutines here take the service as a by-value shared pointer. The
// parameter lives in the coroutine frame, so the service stays alive across the wait. The lambdas
// that call them are plain functions, so no suspended code depends on a lambda's captures.
QCoro::Task<bool> deleteAccount(std::shared_ptr<DeviceService> devices) { co_return co_await devices->deleteAccount(); }

settings::SettingsPorts settingsPorts(Injector *at) {
    const ui::ShellServices services = shellServicesFrom(*at);
    settings::SettingsPorts ports;
    ports.deleteAccount = [at] { return deleteAccount(at->get<DeviceService>()); };
    // The one sign-out: it tears the account's in-memory state and live
    // session down before forgetting its keys.
    ports.signOut = services.logout;
    // Holds its own copy of the shell hooks, so it still works after settingsPorts has returned.
    // The test matters because calling an empty std::function throws.
    ports.showLogin = [services] {
        if (services.replaceAll) services.replaceAll(routes::kLogin, {});
    };
    ports.openUrl = launchUrl;
    return ports;
}

QCoro::Task<void> switchAccount(std::shared_ptr<AccountSwitchService> service, QString id) {
    co_await service->switchTo(std::move(id));
}
QCoro::Task<void> addAccount(std::shared_ptr<AccountSwitchService> service) { co_await service->addAccount(); }
QCoro::Task<void> removeAccount(std::shared_ptr<AccountSwitchService> service, QString id) {
    co_await service->removeAccount(std::move(id));
}
QCoro::Task<AccountArchive> buildArchive(std::shared_ptr<AccountExportService> service) {
    co_return co_await service->buildArchive();
}
// Failure and refusal are kept apart. A missing or unavailable share facility throws, with a text
// for the caller; any other result that is not shared comes back as false.
QCoro::Task<bool> shareArchive(QString path) {
    auto share = platform::plugins().find<platform::SharePlugin>();
    if (!share || !share->isAvailable()) throw std::runtime_error("No share facility on this system.");
    const platform::ShareResult result = co_await share->shareFile(std::move(path), QStringLiteral("application/zip"),
                                                                   QStringLiteral("Corvantis data archive"));
    if (result == platform::ShareResult::unavailable) throw std::runtime_error("The share facility is unavailable.");
    co_return result == platform::ShareResult::shared;
}

settings::AccountsPorts accountsPorts(Injector *at) {
    settings::AccountsPorts ports;
    // The account manager is asked again on each call, so the list and the active id are current
    // after a switch, an addition or a removal.
    ports.accounts = [at] { return at->get<AccountManager>()->accounts(); };
    ports.activeAccount = [at] { return at->get<AccountManager>()->activeAccountId(); };
    ports.switchTo = [at](QString id) { return switchAccount(at->get<AccountSwitchService>(), std::move(id)); };
    ports.addAccount = [at] { return addAccount(at->get<AccountSwitchService>()); };
    ports.removeAccount = [at](QString id) { return removeAccount(at->get<AccountSwitchService>(), std::move(id)); };
    ports.buildArchive = [at] { return buildArchive(at->get<AccountExportService>()); };
    // Gives back two things: the path through the out parameter, which must not be null, and a
    // handle that keeps the ExportArchiveFile object alive for as long as the caller holds it.
    // Typing the handle as void spares the screen from knowing the class.
    ports.writeArchive = [](const AccountArchive &archive, QString *path) -> std::shared_ptr<void> {
        std::shared_ptr<ExportArchiveFile> file = ExportArchiveFile::write(archive);
        *path = file->path();
        return file;
    };
    ports.shareFile = shareArchive;
    return ports;
}

QCoro::Task<ProfileLoad> loadProfile(std::shared_ptr<ProfileService> profiles) {
    co_return co_await profiles->loadProfile();
}
QCoro::Task<std::optional<Profile>> saveProfile(std::shared_ptr<ProfileService> profiles, QString name,
                                                std::optional<qint64> age, QStringList order, QStringList files) {
    co_return co_await profiles->saveProfile(std::move(name), age, std::move(order), std::move(files));
}
QCoro::Task<bool> cancelPendingPhoto(std::shared_ptr<ProfileService> profiles, QString reviewId) {
    co_return co_await profiles->cancelPendingPhoto(std::move(reviewId));
}

// The identity's photo in the process's private media folder, owner-only
// from its first byte; the profile screen removes it when it goes.
QCoro::Task<std::optional<QString>> downloadPrefillPhoto(std::shared_ptr<media::MediaFetcher> fetcher, QString url) {
    // Each failure below is thrown so that one handler logs it and returns nullopt. The caller
    // therefore sees either a path that was fully written or nothing, and never an exception.
    try {
        const QByteArray bytes = co_await fetcher->fetch(QUrl(url), media::kImageLimits);
        // An empty download counts as a failure; otherwise an empty file would be passed on as a
        // photo.
        if (bytes.isEmpty()) throw std::runtime_error("No photo at the address.");
        const QString folder = ui::chatMediaFolder();
        if (folder.isEmpty()) throw std::runtime_error("No private folder for the photo.");
        // The name comes from the clock and not from the address: at 1700000000000 ms it is
        // profile_prefill_1700000000000.jpg.
        const QString path =
            QDir(folder).filePath(QStringLiteral("profile_prefill_%1.jpg").arg(QDateTime::currentMSecsSinceEpoch()));
        if (!private_files::writeNewFile(path, bytes)) throw std::runtime_error("The photo could not be written.");
        co_return path;
    } catch (...) {
        Logger::error(QStringLiteral("Profile prefill image download failed"), currentExceptionText());
        co_return std::nullopt;
    }
}

// Load, save and cancel share the one profile service fetched here. The photo download, the photo
// source and the rejection feed are optional: each is set only if its service is registered, and
// is otherwise left at its default.
profile::ProfileScreenPorts profilePorts(Injector *at) {
    profile::ProfileScreenPorts ports;
    auto profiles = at->get<ProfileService>();
    ports.controller.load = [profiles] { return loadProfile(profiles); };
    ports.controller.save = [profiles](QString name, std::optional<qint64> age, QStringList order, QStringList files) {
        return saveProfile(profiles, std::move(name), age, std::move(order), std::move(files));
    };
    ports.controller.cancelPendingPhoto = [profiles](QString id) {
        return cancelPendingPhoto(profiles, std::move(id));
    };
    // Unlike the profile service, the identity service is looked up on each call.
    ports.controller.currentIdentity = [at] { return at->get<IdentityService>()->cachedIdentity(); };
    if (at->isRegistered<media::MediaFetcher>()) {
        auto fetcher = at->get<media::MediaFetcher>();
        ports.controller.downloadPhoto = [fetcher](QString url) {
            return downloadPrefillPhoto(fetcher, std::move(url));
        };
    }
    ports.controller.pickImages = [picker = identity::imagePickerFrom(platform::plugins())] { return picker(800); };
    if (at->isRegistered<media::NetworkImageLoader>())
        ports.photos = std::make_shared<ui::NetworkPhotoSource>(at->get<media::NetworkImageLoader>());
    if (at->isRegistered<WebSocketService>()) {
        auto live = at->get<WebSocketService>();
        // Subscribes and returns the function that ends the subscription. The broadcast is both
        // sender and context object, so Qt drops the connection by itself only when the broadcast
        // is destroyed. The subscriber must therefore call the returned function before anything
        // its callback uses goes away.
        ports.subscribeRejections = [live](std::function<void(QString)> onRejected) -> std::function<void()> {
            TextBroadcast *broadcast = live->rejectedPhotoReviews();
            // A function that does nothing is returned in place of an empty one, so the caller can
            // run the result without testing it.
            if (!broadcast) return [] {};
            const QMetaObject::Connection connection =
                QObject::connect(broadcast, &TextBroadcast::emitted, broadcast,
                                 [onRejected](const QString &reviewId) { onRejected(reviewId); });
            return [connection] { QObject::disconnect(connection); };
        };
    }
    return ports;
}

} // namespace

// The navigator is checked before the screen is created, since without one nothing would take the
// new widget over. The ports come from the application-wide injector, because callers pass only a
// widget and no locator.
void openSettingsScreen(QWidget *from, const QColor &accent, std::function<void()> logout) {
    ui::Navigator *navigator = ui::Navigator::of(from);
    if (!navigator) return;
    auto *screen = new settings::SettingsScreen(accent, std::move(logout), settingsPorts(&injector()));
    startDetached(navigator->push(screen, ui::RouteSettings{routes::kSettings, {}}), QStringLiteral("Open settings"));
}

void openLegalPage(QWidget *from, LegalPageKind kind, const QColor &accent) {
    ui::Navigator *navigator = ui::Navigator::of(from);
    if (!navigator) return;
    // The screen receives launchUrl itself as its way to the browser, so it needs no ports struct.
    startDetached(navigator->push(new settings::LegalScreen(accent, kind, launchUrl),
                                  ui::RouteSettings{QStringLiteral("LegalScreen"), {}}),
                  QStringLiteral("Open legal page"));
}

// The hub has no builder here: it needs the opener's sign-out callback, which openSettingsScreen
// passes directly. The locator's address is kept by both builders, so it must outlive them.
void registerSettingsRoutes(Injector &locator) {
    Injector *at = &locator;
    AppRouter::setPageBuilder(routes::kAccounts, [at](const QVariant &accent) -> QWidget * {
        // The route argument is the accent colour; an argument that is not a colour gives an
        // invalid QColor.
        return new settings::AccountsScreen(accent.value<QColor>(), accountsPorts(at));
    });
    AppRouter::setPageBuilder(
        routes::kProfile, [at](const QVariant &) -> QWidget * { return new profile::ProfileScreen(profilePorts(at)); });
}

} // namespace cv
