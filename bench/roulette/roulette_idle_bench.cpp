// What the roulette page costs while nobody touches it: the searching orbit
// (rings turning with a 6 s period, the scanner, the loader) and the found
// state (photo orbit, partner details with their zemi chips, a short
// conversation, the like flame, the composer), at 1280 × 720 on the
// offscreen platform, on the real clock and frame scheduler. One iteration
// is one second of the page's life; process_core_share_percent is the
// process's CPU time (every thread) over that second, paints_per_second the
// paint events of all widgets. Target: below 15 % of one core.
//   BM_AccentBackgroundAlone  the page's background on its own (the floor)
//   BM_RouletteIdle/found:0   searching
//   BM_RouletteIdle/found:1   a partner shown
// ROULETTE_BENCH_PAINTS=1 lists the paint events a second per widget class,
// with the bounding box (window coordinates) of what they repainted.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QPaintEvent>
#include <QTimer>
#include <cstdio>
#include <map>
#include <sys/resource.h>

#include "ui/kit/atmosphere_background.h"
#include "ui/roulette/roulette_controller.h"
#include "ui/roulette/screen/roulette_screen.h"

using namespace cv;
using namespace cv::roulette;

namespace {

double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Never asks the server; the benchmark names the partner.
class IdleRoulette : public chat::RouletteController {
public:
    IdleRoulette(chat::RouletteServices services, Identity me)
        : chat::RouletteController(std::move(services), std::move(me)) {}
    QCoro::Task<void> startSearch() override {
        co_await chat::RouletteController::startSearch();
        pauseSearch();
    }
    void present(const Identity &partner, QList<ChatMessage> messages) {
        presentPartner(partner, std::move(messages), false, false);
        flushNotifications();
    }
};

Identity person(const QString &id, const QString &nickname) {
    Identity identity;
    identity.id = id;
    identity.nickname = nickname;
    identity.gender = QStringLiteral("M");
    identity.age = 29;
    identity.distance = 3.4;
    identity.zemis = {ZemiType::talk, ZemiType::gaming};
    identity.userUuid = id + QStringLiteral("-uuid");
    return identity;
}

QList<ChatMessage> conversation() {
    QList<ChatMessage> list;
    for (int i = 0; i < 12; ++i) {
        ChatMessage m;
        m.id = QStringLiteral("m%1").arg(i);
        m.senderId = i % 2 ? QStringLiteral("me") : QStringLiteral("kai");
        m.content = QStringLiteral("Message %1 of a short conversation").arg(i);
        m.isRead = true;
        m.timestamp = DateTime::fromMs(1'765'990'800'000 + (12 - i) * 60'000LL, true);
        list.append(m);
    }
    return list;
}

// Counts paint events by widget class, with the area they covered in
// window coordinates (diagnostic).
struct PaintCounter : QObject {
    std::map<QString, int> paints;
    std::map<QString, QRect> areas;
    int total = 0;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            ++total;
            const QString name =
                QString::fromLatin1(watched->metaObject()->className()) + QStringLiteral("/") + watched->objectName();
            ++paints[name];
            if (auto *widget = qobject_cast<QWidget *>(watched)) {
                const QRect painted = static_cast<QPaintEvent *>(event)->rect();
                areas[name] |= QRect(widget->mapTo(widget->window(), painted.topLeft()), painted.size());
            }
        }
        return false;
    }
};

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_AccentBackgroundAlone(benchmark::State &state) {
    auto *bg = new ui::AtmosphereBackground(QColor(0x22, 0xc5, 0x5e), false, 0.4);
    bg->resize(1280, 720);
    bg->show();
    runFor(1500);
    const double cpuBefore = processCpuMs();
    for (auto _ : state)
        runFor(1000);
    state.counters["process_core_share_percent"] = (processCpuMs() - cpuBefore) / double(state.iterations()) / 10.0;
    delete bg;
}
BENCHMARK(BM_AccentBackgroundAlone)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_RouletteIdle(benchmark::State &state) {
    const bool found = state.range(0) != 0;
    std::shared_ptr<IdleRoulette> controller;
    RouletteScreenPorts ports;
    ports.makeController = [&controller](const chat::RouletteServices &services, const Identity &me) {
        controller = chat::makeController<IdleRoulette>(services, me);
        return std::static_pointer_cast<chat::RouletteController>(controller);
    };
    auto *screen = new RouletteScreen(person(QStringLiteral("me"), QStringLiteral("Nova")), std::move(ports));
    screen->resize(1280, 720);
    screen->show();
    if (found) controller->present(person(QStringLiteral("kai"), QStringLiteral("Kai")), conversation());
    // Past the entrance animations (background fade, orbit moves).
    runFor(1500);
    PaintCounter counter;
    QApplication::instance()->installEventFilter(&counter);
    const double cpuBefore = processCpuMs();
    for (auto _ : state)
        runFor(1000);
    state.counters["process_core_share_percent"] = (processCpuMs() - cpuBefore) / double(state.iterations()) / 10.0;
    state.counters["paints_per_second"] = double(counter.total) / double(state.iterations());
    QApplication::instance()->removeEventFilter(&counter);
    if (qEnvironmentVariableIsSet("ROULETTE_BENCH_PAINTS"))
        for (const auto &[name, count] : counter.paints)
            fprintf(stderr, "%6.1f/s %s in %d,%d %dx%d\n", count / double(state.iterations()), qPrintable(name),
                    counter.areas[name].x(), counter.areas[name].y(), counter.areas[name].width(),
                    counter.areas[name].height());
    delete screen;
}
BENCHMARK(BM_RouletteIdle)->ArgName("found")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace
