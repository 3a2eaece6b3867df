// Start-up figures: `StartToSplashFrame` runs the library's entry point
// (logger, configuration, preferences, service wiring, root window) until the
// first painted frame, which shows the splash; the executable's own start
// (process, Qt, loading data/app.so) is not in it. `SplashToDashboard` builds
// the splash of a signed-in user with an identity, against the local backend
// in this process, and runs until the dashboard stands in its place.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include "app/routes/shell_routes.h"
#include "app/startup.h"
#include "config/app_config.h"
#include "core/backend_server.h"
#include "data/services/auth/auth_service.h"
#include "data/services/core/injector.h"
#include "data/services/core/logger.h"
#include "data/services/identity/identity_service.h"
#include "data/services/storage/instance_isolation.h"
#include "platform/memory_secure_storage.h"
#include "platform/plugin_registry.h"
#include "platform/url_launcher_plugin.h"
#include "routing/app_router.h"
#include "ui/auth/splash_screen.h"

namespace {

using namespace cv;

// Runs the event loop until `done` or 20 s.
bool spinUntil(const std::function<bool()> &done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > 20'000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The browser: follows the Google stand-in's consent back to the loopback.
class FollowingBrowser final : public platform::UrlLauncherPlugin {
public:
    QCoro::Task<bool> launch(QUrl url) override {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = _network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        co_return true;
    }

private:
    QNetworkAccessManager _network;
};

// One started application in temporary folders.
struct StartedApp {
    QTemporaryDir dir;
    std::shared_ptr<platform::MemorySecureStorage> secure = std::make_shared<platform::MemorySecureStorage>();
    platform::PluginRegistry registry;
    std::unique_ptr<QWidget> view = std::make_unique<QWidget>();
    platform::EngineContext context;
    int frames = 0;

    StartedApp() {
        qputenv("APPDATA", dir.filePath("roaming").toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        Logger::resetForTests();
        resetInstanceIsolationForTests();
        injector().reset();
        AppRouter::clearPageBuilders();
        registry.registerPlugin(secure);
        registry.registerPlugin(std::make_shared<FollowingBrowser>());
        context.registrar = &registry;
        context.view = view.get();
        context.firstFrame = [this] { ++frames; };
        view->resize(1280, 720);
        view->show();
    }
    ~StartedApp() {
        view.reset();
        injector().reset();
        AppRouter::clearPageBuilders();
        platform::setPlugins(nullptr);
        resetInstanceIsolationForTests();
        Logger::resetForTests();
    }
    bool start() {
        return startApplication(context) == 0 && spinUntil([this] { return frames > 0; });
    }
};

void StartToSplashFrame(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<StartedApp>();
        state.ResumeTiming();
        if (!app->start()) state.SkipWithError("no first frame");
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(StartToSplashFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

template <typename T> std::optional<T> await(QCoro::Task<T> task) {
    std::optional<T> out;
    bool done = false;
    auto body = [](QCoro::Task<T> inner, std::optional<T> *value, bool *finished) -> QCoro::Task<void> {
        *value = co_await inner;
        *finished = true;
    };
    body(std::move(task), &out, &done);
    spinUntil([&] { return done; });
    return out;
}

void SplashToDashboard(benchmark::State &state) {
    backend::BackendServer server{backend::BackendOptions{}};
    QString error;
    if (!server.start(&error)) return state.SkipWithError("backend did not start");
    qputenv("CORVANTIS_GOOGLE_AUTH_URL", (server.baseUrl() + "/oauth/authorize").toUtf8());
    qputenv("CORVANTIS_GOOGLE_TOKEN_URL", (server.baseUrl() + "/oauth/token").toUtf8());
    qputenv("CORVANTIS_GOOGLE_DRIVE_URL", server.baseUrl().toUtf8());
    qputenv("CORVANTIS_GOOGLE_CLIENT_ID", "corvantis-bench");

    StartedApp app;
    if (!app.start()) return state.SkipWithError("no first frame");
    // The start read the configured host; this run talks to the local backend.
    AppConfig::setHost(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    // A signed-in user with an identity, as a returning user starts.
    if (!await(injector().get<AuthService>()->signInWithGoogle()).value_or(std::nullopt)) {
        for (const QString &line : Logger::buffer())
            std::fprintf(stderr, "%s\n", qPrintable(line));
        return state.SkipWithError("sign-in failed");
    }
    Identity mine;
    mine.nickname = QStringLiteral("Bench User");
    mine.gender = QStringLiteral("W");
    mine.age = 30;
    mine.zemis = {ZemiType::talk};
    mine.duration = QString::fromLatin1(Identity::kLifetime);
    if (!await(injector().get<IdentityService>()->createIdentity(mine, {})).value_or(std::nullopt))
        return state.SkipWithError("no identity");

    QWidget window;
    window.resize(1280, 720);
    window.show();
    for (auto _ : state) {
        auto *splash =
            new ui::SplashScreen(shellServicesFrom(injector()), [](const QString &route, const QVariant &arg) {
                return AppRouter::generateRoute(ui::RouteSettings{route, arg});
            });
        splash->setParent(&window);
        splash->resize(window.size());
        splash->show();
        const bool reached = spinUntil([&] {
            const QWidget *shown = splash->shown();
            return shown && shown->objectName() == QLatin1String("DashboardScreen");
        });
        if (!reached) state.SkipWithError("no dashboard");
        QApplication::processEvents(); // its first paint
        state.PauseTiming();
        delete splash;
        state.ResumeTiming();
    }
    for (const char *name : {"CORVANTIS_GOOGLE_AUTH_URL", "CORVANTIS_GOOGLE_TOKEN_URL", "CORVANTIS_GOOGLE_DRIVE_URL",
                             "CORVANTIS_GOOGLE_CLIENT_ID"})
        qunsetenv(name);
}
BENCHMARK(SplashToDashboard)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
