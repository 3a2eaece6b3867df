// What each screen of a signed-in user costs while nobody touches it: the
// application started as the executable starts it (in this process, on the
// offscreen platform at 1280 x 720, real clock and frame scheduler), signed
// in with an identity against the local backend, one screen opened through
// the navigation service and left to settle. One iteration is one second;
// process_core_share_percent is the process's CPU time (every thread) over
// that second, paints_per_second the paint events of all widgets,
// gradient_sprite_mb what the canvas keeps of gradient sprites afterwards,
// rss_mb the process's resident memory after the last second. A screen that
// shows no motion should take no frames; target: below 5 % of one core.
//   screen:0 dashboard, 1 chat list, 2 Safespace, 3 login (of a signed-in
//   user), 4 roulette searching, 5 roulette paired with a partner, 6 private
//   chat with that partner, 7 Safespace chat with that partner
// The partner is a second account driven over the backend's REST interface
// (backend_partner.h); the Safespace chat opens on a match the client makes
// up, as the backend pairs no Safespace without likes.
// The backend runs in this process by default, so both figures include it.
// SCREEN_BENCH_BACKEND=process runs it as a program of its own: the figures
// are then the client's alone, and backend_core_share_percent and
// backend_rss_mb say what the backend took beside it.
// SCREEN_BENCH_PAINTS=1 lists the paints per second of each widget class.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <map>
#include <sys/resource.h>

#include "app/routes/chat_routes.h"
#include "app_session.h"
#include "backend_partner.h"
#include "domain/models/match.h"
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

// The signed-in application, made once for every screen, with its backend
// in this process or in one of its own.
struct Session {
    std::unique_ptr<backend::BackendServer> server;
    std::unique_ptr<BackendProcess> backendProcess;
    std::unique_ptr<StartedApp> app;
    std::unique_ptr<Partner> partner;
    Identity identity;
    QString baseUrl;
    QString failure;

    Session() {
        if (qgetenv("SCREEN_BENCH_BACKEND") == "process") {
            backendProcess = std::make_unique<BackendProcess>();
            failure = backendProcess->start(QStringLiteral(CV_BACKEND_EXECUTABLE));
            baseUrl = backendProcess->baseUrl;
        } else {
            server = std::make_unique<backend::BackendServer>(backend::BackendOptions{});
            QString error;
            if (!server->start(&error)) failure = QStringLiteral("backend did not start: ") + error;
            baseUrl = server->baseUrl();
        }
        if (!failure.isEmpty()) return;
        pointGoogleAt(baseUrl);
        app = std::make_unique<StartedApp>();
        if (!app->start())
            failure = QStringLiteral("no first frame");
        else
            failure = signInWithIdentity(static_cast<quint16>(QUrl(baseUrl).port()), &identity);
    }
    // The partner account, signed in at its first need.
    QString ensurePartner() {
        if (partner) return {};
        partner = std::make_unique<Partner>(baseUrl);
        return partner->signInWithIdentity();
    }
};
Session *session = nullptr;

QWidget *currentPage() {
    const ui::Navigator *navigator = injector().get<NavigationService>()->navigator();
    return navigator ? navigator->currentPage() : nullptr;
}

bool showing(const char *objectName) {
    const QWidget *page = currentPage();
    if (!page) return false;
    const QString name = QString::fromLatin1(objectName);
    return page->objectName() == name || page->inherits(objectName) || page->findChild<QWidget *>(name) != nullptr;
}

// Empty once `objectName` shows, else what failed.
QString awaitShowing(const char *objectName) {
    return spinUntil([objectName] { return showing(objectName); }) ? QString() : QStringLiteral("screen not shown");
}

QString replaceWith(QLatin1String route, const QVariant &argument, const char *objectName) {
    startDetached(injector().get<NavigationService>()->pushAndRemoveUntil(route, argument),
                  QStringLiteral("Bench navigation"));
    return awaitShowing(objectName);
}

QString push(QLatin1String route, const QVariant &argument, const char *objectName) {
    startDetached(injector().get<NavigationService>()->navigator()->pushNamed(route, argument),
                  QStringLiteral("Bench navigation"));
    return awaitShowing(objectName);
}

constexpr const char *kRouletteScreen = "cv::roulette::RouletteScreen";

// The roulette as a person opens it: from the dashboard.
QString openRoulette() {
    if (QString error = replaceWith(routes::kDashboard, QVariant::fromValue(session->identity), "DashboardScreen");
        !error.isEmpty())
        return error;
    openRouletteScreen(currentPage(), session->identity);
    return awaitShowing(kRouletteScreen);
}

QString openPairedRoulette() {
    if (QString error = session->ensurePartner(); !error.isEmpty()) return error;
    if (QString error = openRoulette(); !error.isEmpty()) return error;
    session->partner->startSearching();
    return spinUntil([] { return session->partner->paired; }) ? QString() : QStringLiteral("never paired");
}

struct Screen {
    const char *name;
    // Opens the screen; empty on success, else what failed.
    std::function<QString()> open;
};
const Screen kScreens[] = {
    {"dashboard",
     [] { return replaceWith(routes::kDashboard, QVariant::fromValue(session->identity), "DashboardScreen"); }},
    {"chat_list", [] { return replaceWith(routes::kRouletteChats, {}, "ChatListScreen"); }},
    {"safespace", [] { return replaceWith(routes::kSafespace, {}, "SafespaceScreen"); }},
    // The login screen of a signed-in user (the time-of-day background).
    {"login", [] { return replaceWith(routes::kLogin, {}, "cv::ui::LoginScreen"); }},
    {"roulette_searching", [] { return openRoulette(); }},
    {"roulette_paired", [] { return openPairedRoulette(); }},
    {"private_chat",
     [] {
         if (QString error = session->ensurePartner(); !error.isEmpty()) return error;
         if (QString error = replaceWith(routes::kRouletteChats, {}, "ChatListScreen"); !error.isEmpty()) return error;
         return push(routes::kRouletteChat, QVariant::fromValue(session->partner->identity()),
                     "cv::chat::PrivateChatScreen");
     }},
    {"safespace_chat",
     [] {
         if (QString error = session->ensurePartner(); !error.isEmpty()) return error;
         if (QString error = replaceWith(routes::kSafespace, {}, "SafespaceScreen"); !error.isEmpty()) return error;
         return push(routes::kSafespaceChat, QVariant::fromValue(session->partner->match()),
                     "cv::safespace::SafeSpaceChatScreen");
     }},
};

void BM_ScreenIdle(benchmark::State &state) {
    if (!session->failure.isEmpty()) return state.SkipWithError(qPrintable(session->failure));
    const Screen &screen = kScreens[state.range(0)];
    if (const QString error = screen.open(); !error.isEmpty())
        return state.SkipWithError(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(screen.name), error)));
    state.SetLabel(screen.name);
    spinFor(1500); // entrance animations and first loads

    PaintCounter counter;
    qApp->installEventFilter(&counter);
    const BackendProcess *backendProcess = session->backendProcess.get();
    double cpuMs = 0;
    double backendCpuMs = 0;
    double wallMs = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuMs();
        const double backendBefore = backendProcess ? backendProcess->cpuMs() : 0;
        QElapsedTimer elapsed;
        elapsed.start();
        spinFor(1000);
        wallMs += static_cast<double>(elapsed.elapsed());
        cpuMs += processCpuMs() - cpuBefore;
        if (backendProcess) backendCpuMs += backendProcess->cpuMs() - backendBefore;
    }
    qApp->removeEventFilter(&counter);
    state.counters["process_core_share_percent"] = 100.0 * cpuMs / wallMs;
    state.counters["rss_mb"] = BackendProcess::residentMb(QStringLiteral("/proc/self/status"));
    if (backendProcess) {
        state.counters["backend_core_share_percent"] = 100.0 * backendCpuMs / wallMs;
        state.counters["backend_rss_mb"] = backendProcess->rssMb();
    }
    state.counters["paints_per_second"] = 1000.0 * counter.paints / wallMs;
    state.counters["gradient_sprite_mb"] = static_cast<double>(ui::QPainterCanvas::radialSpriteBytes()) / (1 << 20);
    if (qEnvironmentVariableIsSet("SCREEN_BENCH_PAINTS")) {
        for (const auto &[name, count] : counter.byClass)
            std::fprintf(stderr, "  %s: %.0f paints/s\n", name.constData(), 1000.0 * count / wallMs);
        // A page an earlier screen left behind would show here.
        if (const ui::Navigator *navigator = injector().get<NavigationService>()->navigator())
            std::fprintf(stderr, "  routes: %s\n", qPrintable(navigator->routeNames().join(QLatin1Char(' '))));
        int roulettePages = 0;
        for (const QWidget *widget : QApplication::allWidgets())
            roulettePages += widget->inherits(kRouletteScreen) ? 1 : 0;
        std::fprintf(stderr, "  roulette pages alive: %d\n", roulettePages);
    }
}
BENCHMARK(BM_ScreenIdle)
    ->ArgName("screen")
    ->DenseRange(0, 7)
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
