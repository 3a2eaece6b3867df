// The runner's own start, as a separate process on the offscreen platform:
// from exec until its window is shown, with a stand-in application library
// that ends the process right then (runner_stand_in_app.cpp). Every shared
// library the executable links is paid here on every start; audio playback's
// (libmpv and its ~200 dependencies) is loaded only when first used.
//   BM_RunnerStartToShownWindow   wall time of one start, in ms

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

void BM_RunnerStartToShownWindow(benchmark::State &state) {
    // A private copy of the executable with the stand-in as its library.
    QTemporaryDir folder;
    const QString executable = folder.filePath(QStringLiteral("corvantis"));
    if (!QFile::copy(QStringLiteral(CV_RUNNER_EXECUTABLE), executable) ||
        !QDir(folder.path()).mkdir(QStringLiteral("data")) ||
        !QFile::copy(QStringLiteral(CV_STAND_IN_APP_LIBRARY), folder.filePath(QStringLiteral("data/app.so"))))
        return state.SkipWithError("cannot prepare the executable");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), folder.path());

    for (auto _ : state) {
        QProcess runner;
        runner.setProcessEnvironment(environment);
        runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        runner.start(executable, {});
        if (!runner.waitForFinished(20'000) || runner.exitStatus() != QProcess::NormalExit || runner.exitCode() != 0)
            return state.SkipWithError("the runner did not start and end cleanly");
    }
}
BENCHMARK(BM_RunnerStartToShownWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
