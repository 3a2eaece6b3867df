#include "app/startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QVBoxLayout>
#include <cstdio>

#include "app/corvantis_app.h"
#include "app/error_hooks.h"
#include "app/foreground_actions.h"
#include "app/quit_after_saves.h"
#include "app/routes/account_lists_routes.h"
#include "app/routes/chat_routes.h"
#include "app/routes/identity_dashboard_routes.h"
#include "app/routes/identity_end_routes.h"
#include "app/routes/mascot_lab_route.h"
#include "app/routes/onboarding_tour.h"
#include "app/routes/settings_routes.h"
#include "app/routes/shell_routes.h"
#include "app/wiring/debug_console_wiring.h"
#include "app/wiring/init_injections.h"
#include "app/wiring/media_wiring.h"
#include "app/wiring/service_wiring.h"
#include "config/app_config.h"
#include "data/services/core/injector.h"
#include "data/services/core/logger.h"
#include "data/services/storage/account_manager.h"
#include "data/services/storage/instance_isolation.h"
#include "data/services/storage/preferences_store.h"
#include "platform/multi_window_plugin.h"
#include "platform/secure_storage_plugin.h"
#include "platform/window_manager_plugin.h"
#include "routing/app_navigator_host.h"
#include "routing/app_router.h"
#include "routing/navigation_service.h"
#include "routing/route_names.h"
#include "ui/auth/server_offline_view.h"
#include "ui/chatkit/widgets/chat_media_folder.h"
#include "ui/console/previews/match_preview_overlay.h"
#include "ui/console/previews/offline_preview_overlay.h"
#include "ui/console/screen/console_window_app.h"
#include "ui/kit/app_title_bar.h"
#include "ui/kit/tray/desktop_tray.h"
#include "ui/update/update_service.h"
#include "util/async.h"

namespace cv {

namespace {
constexpr const char *kConsolePrefix = "cr_debug:";

void printError(const QString &message) {
    const QByteArray bytes = message.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

// The console window runs only the console application: no instance
// isolation, log file, tray or services. It reaches the main window only
// through the multi-window facility; without one it cannot run.
bool runConsoleApplication(platform::EngineContext &context, const QString &mainWindowId) {
    if (!context.registrar) return false;
    auto windows = context.registrar->find<platform::MultiWindowPlugin>();
    if (!windows) return false;
    auto *app = new console::DebugConsoleWindowApp(platform::WindowController(windows, context.windowId), mainWindowId,
                                                   context.view);
    auto *layout = new QVBoxLayout(context.view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(app);
    if (QWidget *window = context.view->window()) {
        window->setWindowTitle(QString::fromLatin1(console::DebugConsoleWindowApp::kTitle));
        window->setPalette(app->palette());
    }
    if (context.firstFrame) context.firstFrame();
    return true;
}

QCoro::Task<void> shapeWindow() {
    auto windowManager = platform::plugins().find<platform::WindowManagerPlugin>();
    if (!windowManager) co_return;
    co_await windowManager->ensureInitialized();
    co_await windowManager->waitUntilReadyToShow();
    windowManager->setTitleBarHidden(true);
    if (windowManager->isFullScreen()) windowManager->setFullScreen(false);
    if (windowManager->isMaximized()) windowManager->unmaximize();
    if (windowManager->isMinimized()) windowManager->restore();
    windowManager->setBackgroundColor(QColor(0, 0, 0, 0));
    windowManager->setIcon(DesktopTray::instance().iconPath());
}

// The update check on the navigator's page, once the navigator exists: the
// tray's update entry and the check after the first frame.
QCoro::Task<void> checkForUpdatesOnTheNavigator() {
    if (!injector().isRegistered<NavigationService>()) co_return;
    auto *navigator = injector().get<NavigationService>()->navigator();
    if (!navigator) co_return;
    co_await update::UpdateService().checkForUpdates(navigator);
}

// What the console's tour and lab commands open; both live among the routes.
DebugConsoleHooks debugConsoleHooks() {
    DebugConsoleHooks hooks;
    hooks.replayTour = replayOnboardingTour;
    hooks.openMascotLab = [] {
        if (!injector().isRegistered<NavigationService>()) return;
        startDetached(injector().get<NavigationService>()->navigateTo(QString(routes::kMascotLab)),
                      QStringLiteral("Open the Tuli lab"));
    };
    return hooks;
}

// The root application: pages under the overlays and the title bar.
CorvantisApp *buildRoot(platform::EngineContext &context) {
    auto *root = new CorvantisApp(context.view);
    root->setWindowTitle(QString::fromLatin1(CorvantisApp::kTitle));
    auto navigation = injector().get<NavigationService>();
    root->layers()->setPage(new AppNavigatorHost(navigation));
    root->layers()->setMatchPreviewOverlay(new console::MatchPreviewOverlay());
    // The still no-signal page: no retry, no action of its own.
    root->layers()->setOfflinePreviewOverlay(new console::OfflinePreviewOverlay(
        [](QWidget *parent) { return new ui::ServerOfflineView({}, false, parent); }));
    root->layers()->setTitleBar(new ui::AppTitleBar(platform::plugins().find<platform::WindowManagerPlugin>()));
    if (QWidget *window = context.view->window()) new ui::FramelessResizer(window);
    root->setForegroundActions(makeForegroundActions(injector()));
    root->setReconnectAction(makeReconnectAction(injector()));
    root->setConsole(CorvantisApp::ConsoleSetup{.windows = platform::plugins().find<platform::MultiWindowPlugin>(),
                                                .windowId = context.windowId,
                                                .commands = std::nullopt});
    QPointer<CorvantisApp> guard(root);
    root->setAfterFirstFrame([guard] {
        if (guard) startDetached(checkForUpdatesOnTheNavigator(), QStringLiteral("Update check"));
    });
    return root;
}

QCoro::Task<void> runBringUp(platform::EngineContext *context) {
    try {
        co_await bringUp(*context);
    } catch (...) {
        const QString error = currentExceptionText();
        handlePlatformError(error, {});
        // A start that cannot finish must not leave an invisible process.
        printError(QStringLiteral("Corvantis could not start: ") + error);
        // Queued: the failure may come before the event loop runs, when
        // exit() would do nothing.
        if (QCoreApplication *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    }
}

// The registry belongs to the runner's window: forget it with the window, so
// process-wide objects destroyed at exit never reach into it.
void forgetPluginsWithView(const platform::EngineContext &context) {
    if (!context.view || !context.registrar) return;
    const platform::PluginRegistry *registrar = context.registrar;
    QObject::connect(context.view, &QObject::destroyed, [registrar] { platform::forgetPlugins(registrar); });
}
} // namespace

int startApplication(platform::EngineContext &context) {
    installErrorHooks();

    // Before the registry is taken: the console engine shares the process
    // with the main one and must not make the plugins its own.
    if (context.windowArgument.startsWith(QLatin1String(kConsolePrefix)) &&
        runConsoleApplication(context, context.windowArgument.mid(9)))
        return 0;

    platform::setPlugins(context.registrar);
    forgetPluginsWithView(context);

    const QString instanceId = resolveInstanceId(context.arguments);
    const InstanceIdValidation validation = validateInstanceId(instanceId);
    if (!validation.valid) {
        printError(validation.message);
        return kStartFailedExitCode;
    }
    applyInstanceIsolation(instanceId);
    QuitAfterSaves::install();
    // Decrypted media of a process that crashed must not stay on disk.
    ui::sweepStaleChatMediaFolders();

    runBringUp(&context);
    return 0;
}

QCoro::Task<void> bringUp(platform::EngineContext context) {
    // Logger and configuration finish before their first pause, so the log
    // file and the host are ready at once; the preferences store overlaps
    // with the window shaping.
    auto logger = Logger::init();
    auto config = AppConfig::init();
    auto preferences = PreferencesStore::openForInstance();

    co_await shapeWindow();
    co_await DesktopTray::instance().init(DesktopTray::UpdateAction(checkForUpdatesOnTheNavigator));

    co_await logger;
    co_await config;
    std::shared_ptr<PreferencesStore> store = co_await preferences;

    auto secureStore = platform::plugins().require<platform::SecureStoragePlugin>();
    initInjections(store, secureStore);
    registerApplicationServices(injector());
    installImageLoader(injector());
    registerShellRoutes(injector());
    registerIdentityAndDashboardRoutes(injector());
    registerIdentityEndRoutes(injector());
    registerChatRoutes(injector());
    registerSettingsRoutes(injector());
    registerAccountListRoutes(injector());
    registerMascotLabRoute(injector());
    installDebugCommandPorts(injector(), debugConsoleHooks());
    co_await injector().get<AccountManager>()->bootstrap();
    startDiagnostics(injector());

    auto *root = buildRoot(context);
    if (auto *layout = context.view->layout()) {
        layout->addWidget(root);
    } else {
        auto *viewLayout = new QVBoxLayout(context.view);
        viewLayout->setContentsMargins(0, 0, 0, 0);
        viewLayout->addWidget(root);
    }
    auto firstFrame = context.firstFrame;
    QObject::connect(root, &CorvantisApp::firstFramePainted, root, [firstFrame] {
        if (firstFrame) firstFrame();
    });
    root->show();
    root->update();
}

} // namespace cv
