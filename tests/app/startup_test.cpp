/*
 * Drives startApplication() with a hand-built engine context and checks the process-wide state it
 * leaves behind: log file, instance paths, injector and the widgets under the view. The fixture
 * points the environment at a temporary folder and clears that state before and after a test. Part
 * of the start finishes on the event loop, so a return value of 0 does not yet mean that the root
 * widget exists; tests wait with waitUntil() or run the loop themselves. A refused instance id, by
 * contrast, shows in the return value at once.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/corvantis_app.h"
#include "app/error_hooks.h"
#include "app/startup.h"
#include "data/services/core/injector.h"
#include "data/services/core/logger.h"
#include "data/services/media/image_source.h"
#include "data/services/media/network_image_loader.h"
#include "data/services/storage/account_manager.h"
#include "data/services/storage/instance_isolation.h"
#include "data/services/storage/scoped_prefs.h"
#include "platform/in_process_multi_window.h"
#include "platform/memory_secure_storage.h"
#include "support/task_runner.h"
#include "ui/console/screen/console_window_app.h"

using namespace cv;

namespace {

// Finishes without suspending. As a free function the coroutine has no lambda captures that could
// dangle once the handler has returned.
QCoro::Task<std::optional<QString>> answerNothing() { co_return std::nullopt; }

// A start in temporary folders: APPDATA for the log, XDG_DATA_HOME for the
// application-support folder, an in-memory secure store.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown() restores these by index, so both lists must keep the same order.
        saved = {qgetenv("APPDATA"), qgetenv("XDG_DATA_HOME"), qgetenv("INSTANCE_ID")};
        qputenv("APPDATA", dir.filePath("roaming").toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        // The tests name the instance through --instance, so an inherited INSTANCE_ID must not
        // take part.
        qunsetenv("INSTANCE_ID");
        Logger::resetForTests();
        resetInstanceIsolationForTests();
        injector().reset();
        secure = std::make_shared<platform::MemorySecureStorage>();
        registry.registerPlugin(secure);
        // The context holds raw pointers to fixture members and is valid only as long as the
        // fixture.
        context.registrar = &registry;
        context.view = &view;
        context.firstFrame = [this] { ++firstFrames; };
    }
    void TearDown() override {
        Logger::resetForTests();
        resetInstanceIsolationForTests();
        injector().reset();
        // The process-wide plugin pointer must not outlive this fixture's registry.
        platform::setPlugins(nullptr);
        qputenv("APPDATA", saved[0]);
        qputenv("XDG_DATA_HOME", saved[1]);
        qputenv("INSTANCE_ID", saved[2]);
    }

    // Declared first and so destroyed last: the folder still exists while the view and its
    // children go away.
    QTemporaryDir dir;
    std::vector<QByteArray> saved;
    std::shared_ptr<platform::MemorySecureStorage> secure;
    platform::PluginRegistry registry;
    QWidget view;
    platform::EngineContext context;
    int firstFrames = 0;
};

} // namespace

TEST_F(StartupTest, NormalStartLogsIsolatesBootstrapsAndPaintsTheRoot) {
    // An account that was active in an earlier run.
    context.arguments = {"--instance=demo"};
    ASSERT_EQ(startApplication(context), 0);
    ASSERT_TRUE(cv::test::waitUntil([&] { return view.findChild<CorvantisApp *>() != nullptr; }));
    view.resize(1280, 720);
    // The first frame is reported only for a view on screen, so the wait for firstFrames comes
    // after show().
    view.show();
    ASSERT_TRUE(cv::test::waitUntil([&] { return firstFrames == 1; }));

    ASSERT_TRUE(instancePaths());
    EXPECT_EQ(instancePaths()->instanceId(), "demo");
    EXPECT_TRUE(QDir(dir.filePath("data")).exists("Corvantis/instances/demo"));
    EXPECT_TRUE(injector().isRegistered<AccountManager>());
    EXPECT_TRUE(injector().isRegistered<ScopedPrefs>());
    EXPECT_FALSE(injector().get<AccountManager>()->activeAccountId().has_value());
    // The picture controls load through the locator's image loader.
    EXPECT_EQ(media::imageSource(), injector().get<media::NetworkImageLoader>());

    QFile log(dir.filePath("roaming/Corvantis/corvantis.log"));
    // The log is closed before the file is opened, so the session header can be read back from
    // disk.
    cv::test::runTask(Logger::close());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readLine().startsWith("=== Session started "));
}

TEST_F(StartupTest, InvalidInstanceIdStopsTheStartBeforeAnythingOpens) {
    // The id becomes a folder name: "Corvantis/instances/../escape" would resolve to
    // "Corvantis/escape", outside the instances folder.
    context.arguments = {"--instance=../escape"};
    EXPECT_EQ(startApplication(context), kStartFailedExitCode);
    EXPECT_EQ(instancePaths(), nullptr);
    EXPECT_FALSE(QFile::exists(dir.filePath("roaming/Corvantis/corvantis.log")));
}

TEST_F(StartupTest, ConsoleWindowRunsOnlyTheConsoleApplication) {
    QWidget mainWindow;
    // Plays the main window under the id 4242; the handler below answers for it and records the
    // method names.
    auto windows = std::make_shared<platform::InProcessMultiWindow>("4242", &mainWindow, nullptr);
    registry.registerPlugin(windows);
    QStringList calls;
    windows->setMethodHandler("4242", [&calls](platform::WindowMethodCall call) {
        calls << call.method;
        return answerNothing();
    });
    context.windowId = "7";
    // The part after the colon is the id of the window to call, while 7 is the console's own id.
    context.windowArgument = "cr_debug:4242";
    // Even with an instance argument, the console path leaves instancePaths() null.
    context.arguments = {"--instance=demo"};
    ASSERT_EQ(startApplication(context), 0);
    // No waiting here: the console widget is built before startApplication() returns.
    auto *console = view.findChild<console::DebugConsoleWindowApp *>();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(view.windowTitle(), "Corvantis Console");
    // It talks to the main window named in its argument.
    ASSERT_TRUE(cv::test::waitUntil([&] { return calls.contains("getLogs"); }));
    // The plugins stay the main engine's.
    EXPECT_EQ(platform::plugins().find<platform::MultiWindowPlugin>(), nullptr);
    EXPECT_EQ(instancePaths(), nullptr);
    EXPECT_FALSE(injector().isRegistered<AccountManager>());
    EXPECT_FALSE(QFile::exists(dir.filePath("roaming/Corvantis/corvantis.log")));
}

TEST_F(StartupTest, UncaughtErrorBeforeRegistrationIsOnlyLogged) {
    int reports = 0;
    setErrorReportSink(nullptr);
    EXPECT_TRUE(handlePlatformError("boom", {}));
    EXPECT_TRUE(Logger::buffer().last().endsWith(" ERROR] Uncaught platform error: boom"));
    // With a sink set, "later" is reported once. The earlier "boom" is not replayed, or the count
    // would be 2.
    setErrorReportSink([&](const QString &level, const QString &type, const QString &, const QString &) {
        ++reports;
        EXPECT_EQ(level, "fatal");
        EXPECT_EQ(type, "uncaught_error");
    });
    handlePlatformError("later", {});
    EXPECT_EQ(reports, 1);
    // The sink captures a local by reference and TearDown() does not clear it, so it has to go
    // before the test returns.
    setErrorReportSink(nullptr);
}

// A bring-up that fails before the event loop runs must still end it, with a
// message, instead of leaving a process without a window.
TEST_F(StartupTest, FailedBringUpEndsTheEventLoopWithCodeOne) {
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // "file" is a regular file, so no folder "file/data" can be created beneath it and the storage
    // set-up fails.
    qputenv("XDG_DATA_HOME", dir.filePath("file/data").toUtf8());
    context.arguments = {"--instance=demo"};

    testing::internal::CaptureStderr();
    // Still 0: the failure arises later, on the event loop.
    ASSERT_EQ(startApplication(context), 0);
    // Watchdog: if nothing ends the loop within ten seconds, code 99 tells a hang apart from the
    // expected 1.
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    stuck.start(10000);
    const int exitCode = QCoreApplication::exec();
    const std::string printed = testing::internal::GetCapturedStderr();

    EXPECT_EQ(exitCode, 1);
    EXPECT_NE(printed.find("Corvantis could not start: "), std::string::npos) << printed;
    EXPECT_EQ(view.findChild<CorvantisApp *>(), nullptr);
}
