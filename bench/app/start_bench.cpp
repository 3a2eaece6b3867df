// Start-up figures: `StartToSplashFrame` runs the library's entry point
// (logger, configuration, preferences, service wiring, root window) until the
// first painted frame, which shows the splash; the executable's own start
// (process, Qt, loading data/app.so) is not in it. `SplashToDashboard` builds
// the splash of a signed-in user with an identity, against the local backend
// in this process, and runs until the dashboard stands in its place.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/routes/shell_routes.h"
#include "app_session.h"
#include "core/backend_server.h"
#include "routing/app_router.h"
#include "ui/auth/splash_screen.h"

namespace {

using namespace cv;
using namespace cv::bench;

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

void SplashToDashboard(benchmark::State &state) {
    backend::BackendServer server{backend::BackendOptions{}};
    QString error;
    if (!server.start(&error)) return state.SkipWithError("backend did not start");
    pointGoogleAt(server);

    StartedApp app;
    if (!app.start()) return state.SkipWithError("no first frame");
    if (const QString failed = signInWithIdentity(server); !failed.isEmpty())
        return state.SkipWithError(qPrintable(failed));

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
    forgetGoogleEnvironment();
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
