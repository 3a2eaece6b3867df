// What each screen of a signed-in user costs while nobody touches it: the
// application started as the executable starts it (in this process, on the
// offscreen platform at 1280 x 720, real clock and frame scheduler), signed
// in with an identity against the local backend in this process, one screen
// opened through the navigation service and left to settle. One iteration is
// one second; process_core_share_percent is the process's CPU time (every
// thread, the in-process backend included) over that second, paints_per_second
// the paint events of all widgets, gradient_sprite_mb what the canvas keeps of
// gradient sprites afterwards. A screen that shows no motion should take no
// frames; target: below 5 % of one core.
//   BM_ScreenIdle/dashboard, /chat_list, /safespace, /login
// The roulette has its own (bench/roulette). SCREEN_BENCH_PAINTS=1 lists the
// paints per second of each widget class.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <map>
#include <sys/resource.h>

#include "app_session.h"
#include "routing/navigation_service.h"
#include "routing/route_names.h"
#include "ui/runtime/navigator.h"
#include "ui/runtime/painter_canvas.h"
#include "util/async.h"

namespace {

using namespace cv;
using namespace cv::bench;

double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Counts the paint events of every widget, and by widget class.
class PaintCounter final : public QObject {
public:
    int paints = 0;
    std::map<QByteArray, int> byClass;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            ++byClass[watched->metaObject()->className()];
        }
        return QObject::eventFilter(watched, event);
    }
};

// Sleeps in the event loop (a polling loop would be the CPU it measures).
void spinFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The signed-in application, made once for every screen.
struct Session {
    backend::BackendServer server{backend::BackendOptions{}};
    std::unique_ptr<StartedApp> app;
    Identity identity;
    QString failure;

    Session() {
        QString error;
        if (!server.start(&error)) {
            failure = QStringLiteral("backend did not start: ") + error;
            return;
        }
        pointGoogleAt(server);
        app = std::make_unique<StartedApp>();
        if (!app->start())
            failure = QStringLiteral("no first frame");
        else
            failure = signInWithIdentity(server);
    }
};
Session *session = nullptr;

struct Screen {
    QLatin1String route;
    // The page's object name or class.
    const char *objectName;
    bool takesIdentity;
};
const Screen kScreens[] = {
    {routes::kDashboard, "DashboardScreen", true},
    {routes::kRouletteChats, "ChatListScreen", false},
    {routes::kSafespace, "SafespaceScreen", false},
    // Last: the login screen of a signed-in user (the time-of-day background).
    {routes::kLogin, "cv::ui::LoginScreen", false},
};

bool showing(const char *objectName) {
    const ui::Navigator *navigator = injector().get<NavigationService>()->navigator();
    const QWidget *page = navigator ? navigator->currentPage() : nullptr;
    if (!page) return false;
    const QString name = QString::fromLatin1(objectName);
    return page->objectName() == name || page->inherits(objectName) || page->findChild<QWidget *>(name) != nullptr;
}

void BM_ScreenIdle(benchmark::State &state) {
    if (!session->failure.isEmpty()) return state.SkipWithError(qPrintable(session->failure));
    const Screen &screen = kScreens[state.range(0)];
    const QVariant argument = screen.takesIdentity ? QVariant::fromValue(session->identity) : QVariant();
    startDetached(injector().get<NavigationService>()->pushAndRemoveUntil(screen.route, argument),
                  QStringLiteral("Bench navigation"));
    if (!spinUntil([&] { return showing(screen.objectName); })) return state.SkipWithError("screen not shown");
    spinFor(1500); // entrance animations and first loads

    PaintCounter counter;
    qApp->installEventFilter(&counter);
    double cpuMs = 0;
    double wallMs = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuMs();
        QElapsedTimer elapsed;
        elapsed.start();
        spinFor(1000);
        wallMs += static_cast<double>(elapsed.elapsed());
        cpuMs += processCpuMs() - cpuBefore;
    }
    qApp->removeEventFilter(&counter);
    state.counters["process_core_share_percent"] = 100.0 * cpuMs / wallMs;
    state.counters["paints_per_second"] = 1000.0 * counter.paints / wallMs;
    state.counters["gradient_sprite_mb"] = static_cast<double>(ui::QPainterCanvas::radialSpriteBytes()) / (1 << 20);
    if (qEnvironmentVariableIsSet("SCREEN_BENCH_PAINTS"))
        for (const auto &[name, count] : counter.byClass)
            std::fprintf(stderr, "  %s: %.0f paints/s\n", name.constData(), 1000.0 * count / wallMs);
}
BENCHMARK(BM_ScreenIdle)
    ->ArgName("screen")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        Session made;
        session = &made;
        benchmark::RunSpecifiedBenchmarks();
        session = nullptr;
    }
    forgetGoogleEnvironment();
    benchmark::Shutdown();
    return 0;
}
