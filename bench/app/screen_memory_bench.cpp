// What each screen of a signed-in user keeps in memory: the application
// started as the executable starts it (in this process, on the offscreen
// platform at 1280 x 720), the local backend in a process of its own so that
// none of its memory is counted here, and the screens walked in the order a
// person meets them: the login screen, the dashboard after the sign-in, the
// roulette searching and with a partner (a second account paired over the
// backend's REST interface, with a real photo), the chat list, the private
// chat with that partner, the Safespace and a Safespace chat, and the
// dashboard again (what the pages that went left behind). Each stage is left
// to settle before it is read.
//   rss_mb        resident memory (/proc/self/smaps_rollup)
//   anon_mb       of which anonymous (heap, stacks, images)
//   file_mb       of which file-mapped (libraries, fonts)
//   heap_mb       bytes the allocator hands out (mallinfo2: in use + mmapped)
//   sprite_mb     the canvas's gradient sprites
// Target: rss_mb at most 100 in the roulette with a partner and in a chat.
// SCREEN_MEMORY_MAPS=1 lists the resident memory by mapping after each stage,
// the allocator's free memory, and the resident size once that is returned
// (which lowers the figures of the stages after it).
// SCREEN_MEMORY_EXIT_AFTER=<stage> ends the process right after that stage
// so that a heap profiler's "leaked" list is what the stage holds:
//   heaptrack build/bench/app/screen_memory_bench \
//     --benchmark_filter='/stage:[0-3]$' (with SCREEN_MEMORY_EXIT_AFTER=3)

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <vector>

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

struct MemoryFigures {
    double rssMb = 0;
    double anonMb = 0;
    double fileMb = 0;
    double heapMb = 0;
};

MemoryFigures readMemory() {
    MemoryFigures figures;
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 2) continue;
            const double mb = fields[1].toDouble() / 1024.0;
            if (fields[0] == "Rss:") figures.rssMb = mb;
            if (fields[0] == "Anonymous:") figures.anonMb = mb;
        }
    }
    figures.fileMb = figures.rssMb - figures.anonMb;
    const struct mallinfo2 heap = mallinfo2();
    figures.heapMb = static_cast<double>(heap.uordblks + heap.hblkhd) / (1 << 20);
    return figures;
}

// The resident memory of each mapped file and of the anonymous mappings
// by kind ([heap], [stack], anonymous), largest first (diagnostic).
void printMappings(const char *stage) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) return;
    std::map<QByteArray, double> residentKb;
    QByteArray name;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':'))
            name = fields.size() >= 6 ? fields[5] : QByteArray("[anonymous]");
        else if (fields.size() >= 2 && fields[0] == "Rss:")
            residentKb[name] += fields[1].toDouble();
    }
    std::vector<std::pair<double, QByteArray>> sorted;
    for (const auto &[mapping, kb] : residentKb)
        sorted.emplace_back(kb, mapping);
    std::sort(sorted.rbegin(), sorted.rend());
    std::fprintf(stderr, "%s: resident by mapping\n", stage);
    for (std::size_t i = 0; i < std::min<std::size_t>(sorted.size(), 25); ++i)
        std::fprintf(stderr, "  %8.2f MB  %s\n", sorted[i].first / 1024, sorted[i].second.constData());
}

QWidget *currentPage() {
    const ui::Navigator *navigator = injector().get<NavigationService>()->navigator();
    return navigator ? navigator->currentPage() : nullptr;
}

bool showing(const char *className) {
    const QWidget *page = currentPage();
    if (!page) return false;
    if (page->inherits(className)) return true;
    for (const QWidget *child : page->findChildren<QWidget *>())
        if (child->inherits(className)) return true;
    return false;
}

// The application, its backend and the partner, made once for every stage.
struct Session {
    BackendProcess backend;
    std::unique_ptr<StartedApp> app;
    std::unique_ptr<Partner> partner;
    Identity me;
    QString failure;
    bool signedIn = false;

    Session() {
        failure = backend.start(QStringLiteral(CV_BACKEND_EXECUTABLE));
        if (!failure.isEmpty()) return;
        pointGoogleAt(backend.baseUrl);
        app = std::make_unique<StartedApp>();
        if (!app->start()) failure = QStringLiteral("no first frame");
    }
    QString signIn() {
        if (signedIn) return {};
        signedIn = true;
        if (QString error = signInWithIdentity(backend.port(), &me); !error.isEmpty()) return error;
        partner = std::make_unique<Partner>(backend.baseUrl);
        return partner->signInWithIdentity();
    }
};
Session *session = nullptr;

QString open(QLatin1String route, const QVariant &argument, const char *className) {
    startDetached(injector().get<NavigationService>()->pushAndRemoveUntil(route, argument),
                  QStringLiteral("Bench navigation"));
    return spinUntil([className] { return showing(className); }) ? QString() : QStringLiteral("page not shown");
}

QString push(QLatin1String route, const QVariant &argument, const char *className) {
    startDetached(injector().get<NavigationService>()->navigator()->pushNamed(route, argument),
                  QStringLiteral("Bench navigation"));
    return spinUntil([className] { return showing(className); }) ? QString() : QStringLiteral("page not shown");
}

QString openRoulette() {
    if (showing("cv::roulette::RouletteScreen")) return {};
    if (QString error = open(routes::kDashboard, QVariant::fromValue(session->me), "cv::dashboard::DashboardScreen");
        !error.isEmpty())
        return error;
    openRouletteScreen(currentPage(), session->me);
    return spinUntil([] { return showing("cv::roulette::RouletteScreen"); }) ? QString()
                                                                             : QStringLiteral("no roulette");
}

struct Stage {
    const char *name;
    std::function<QString()> reach;
};

const Stage kStages[] = {
    {"login", [] { return spinUntil([] { return showing("cv::ui::LoginScreen"); }) ? QString() : "no login"; }},
    {"dashboard",
     [] {
         if (QString error = session->signIn(); !error.isEmpty()) return error;
         return open(routes::kDashboard, QVariant::fromValue(session->me), "cv::dashboard::DashboardScreen");
     }},
    {"roulette_searching", [] { return openRoulette(); }},
    {"roulette_partner",
     [] {
         if (QString error = openRoulette(); !error.isEmpty()) return error;
         session->partner->startSearching();
         return spinUntil([] { return session->partner->paired; }) ? QString() : QStringLiteral("never paired");
     }},
    {"chat_list", [] { return open(routes::kRouletteChats, {}, "cv::chat::ChatListScreen"); }},
    {"private_chat",
     [] {
         return push(routes::kRouletteChat, QVariant::fromValue(session->partner->identity()),
                     "cv::chat::PrivateChatScreen");
     }},
    {"safespace", [] { return open(routes::kSafespace, {}, "cv::safespace::SafespaceScreen"); }},
    {"safespace_chat",
     [] {
         return push(routes::kSafespaceChat, QVariant::fromValue(session->partner->match()),
                     "cv::safespace::SafeSpaceChatScreen");
     }},
    {"dashboard_again",
     [] { return open(routes::kDashboard, QVariant::fromValue(session->me), "cv::dashboard::DashboardScreen"); }},
};

void BM_ScreenMemory(benchmark::State &state) {
    if (!session->failure.isEmpty()) return state.SkipWithError(qPrintable(session->failure));
    const Stage &stage = kStages[state.range(0)];
    if (const QString error = stage.reach(); !error.isEmpty())
        return state.SkipWithError(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(stage.name), error)));
    // Entrance animations, first loads and photos, and the sweeps of the
    // canvas's caches (what the page before or a colour fade left behind, 3
    // to 6 s after it was last drawn) with the return of the memory freed.
    spinFor(12'000);
    MemoryFigures figures;
    for (auto _ : state)
        figures = readMemory();
    state.SetLabel(stage.name);
    state.counters["rss_mb"] = figures.rssMb;
    state.counters["anon_mb"] = figures.anonMb;
    state.counters["file_mb"] = figures.fileMb;
    state.counters["heap_mb"] = figures.heapMb;
    state.counters["sprite_mb"] = static_cast<double>(ui::QPainterCanvas::radialSpriteBytes()) / (1 << 20);
    if (qEnvironmentVariableIsSet("SCREEN_MEMORY_MAPS")) {
        printMappings(stage.name);
        const struct mallinfo2 heap = mallinfo2();
        std::fprintf(stderr, "%s: heap free %.2f MB of %.2f MB in arenas; ", stage.name,
                     static_cast<double>(heap.fordblks) / (1 << 20), static_cast<double>(heap.arena) / (1 << 20));
        malloc_trim(0);
        std::fprintf(stderr, "rss %.2f MB once freed memory is returned\n", readMemory().rssMb);
    }
    if (qEnvironmentVariableIntValue("SCREEN_MEMORY_EXIT_AFTER") == state.range(0) &&
        qEnvironmentVariableIsSet("SCREEN_MEMORY_EXIT_AFTER")) {
        std::fflush(nullptr);
        session->backend.stop();
        std::_Exit(0);
    }
}
BENCHMARK(BM_ScreenMemory)->ArgName("stage")->DenseRange(0, 8)->Iterations(1)->Unit(benchmark::kMillisecond);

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
