/*
 * Tests the application's root widget without a console window: the mapping of Qt's states, the
 * actions for foreground and background, the stacking of its layers, the order of its destruction
 * and the theme. Layers are plain widgets and actions are counters or recorders, so each test sees
 * only what the root does with them.
 */
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/corvantis_app.h"
#include "data/services/core/logger.h"
#include "support/task_runner.h"

using namespace cv;

namespace {
// A foreground action has to be a coroutine; this one just records that it ran.
QCoro::Task<void> countUp(int *count) {
    ++*count;
    co_return;
}
} // namespace

TEST(AppLifecycle, MapsQtStates) {
    EXPECT_EQ(lifecycleStateFromQt(Qt::ApplicationActive), AppLifecycleState::resumed);
    EXPECT_EQ(lifecycleStateFromQt(Qt::ApplicationInactive), AppLifecycleState::inactive);
    EXPECT_EQ(lifecycleStateFromQt(Qt::ApplicationHidden), AppLifecycleState::hidden);
    EXPECT_EQ(lifecycleStateFromQt(Qt::ApplicationSuspended), AppLifecycleState::paused);
}

TEST(CorvantisApp, PauseAndDetachGoToTheBackgroundInactiveChangesNothing) {
    int foreground = 0, background = 0; // outlives the app, whose destruction counts as detaching
    CorvantisApp app;
    // The first action is for the foreground and returns a task, the second for the background and
    // returns nothing.
    app.setForegroundActions({[&] { return countUp(&foreground); }, [&] { ++background; }});
    app.didChangeAppLifecycleState(AppLifecycleState::inactive);
    app.didChangeAppLifecycleState(AppLifecycleState::hidden);
    EXPECT_EQ(background, 0);
    app.didChangeAppLifecycleState(AppLifecycleState::paused);
    app.didChangeAppLifecycleState(AppLifecycleState::detached);
    // Pausing and detaching count separately, 1 + 1, even in direct succession. The application's
    // destruction adds another only after the last check.
    EXPECT_EQ(background, 2);
    app.didChangeAppLifecycleState(AppLifecycleState::resumed);
    EXPECT_EQ(foreground, 1);
}

TEST(CorvantisApp, DockedConsoleTakesTheBottom42PercentAboveEveryOtherLayer) {
    CorvantisApp app;
    auto *page = new QWidget;
    auto *titleBar = new QWidget;
    auto *overlay = new QWidget;
    auto *console = new QWidget;
    app.layers()->setPage(page);
    app.layers()->setOfflinePreviewOverlay(overlay);
    app.layers()->setTitleBar(titleBar);
    app.layers()->setDockedConsole(console);
    app.resize(1000, 700);
    app.show();
    EXPECT_FALSE(console->isVisible());
    EXPECT_EQ(titleBar->geometry(), QRect(0, 0, 1000, 32));
    // The page keeps the full height and runs beneath the 32 pixels of the title bar.
    EXPECT_EQ(page->geometry(), QRect(0, 0, 1000, 700));

    QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
    // Sent to the page and not to the application, which must pick the key up from a widget inside
    // it.
    QApplication::sendEvent(page, &f3);
    EXPECT_TRUE(app.isDockedConsoleOn());
    EXPECT_TRUE(console->isVisible());
    // 42 % of 700 is 294, so the console starts at 700 - 294 = 406 and reaches the bottom edge.
    EXPECT_EQ(console->geometry(), QRect(0, 700 - 294, 1000, 294));
    // Topmost: last among the siblings.
    EXPECT_EQ(app.layers()->children().last(), console);

    QApplication::sendEvent(page, &f3);
    EXPECT_FALSE(app.isDockedConsoleOn());
}

TEST(CorvantisApp, DisposalClosesTheLogAndTheConsoleHookBeforeGoingToTheBackground) {
    QTemporaryDir dir;
    const QByteArray savedAppData = qgetenv("APPDATA");
    // Points the log at a temporary folder for this test; the former value is put back at the end.
    qputenv("APPDATA", dir.path().toUtf8());
    Logger::resetForTests();
    cv::test::runTask(Logger::init());
    QStringList order;
    {
        CorvantisApp app;
        // Records whether the log hook is still set when the background action runs, so the order
        // of the steps shows in the text: "hooked" would mean the hook was removed too late.
        app.setForegroundActions({[]() -> QCoro::Task<void> { co_return; },
                                  [&] { order << (Logger::hasLogWindowHook() ? "hooked" : "background"); }});
        Logger::setLogWindowHook([](const QString &) {});
        Logger::debug(QStringLiteral("the last line of the run"));
    }
    EXPECT_EQ(order, QStringList{"background"});
    // Opened after the block above has destroyed the application and before the logger is reset,
    // so the line can only have been written out by that destruction or earlier.
    QFile log(Logger::logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("the last line of the run")) << "flushed when the root goes away";
    Logger::resetForTests();
    qputenv("APPDATA", savedAppData);
}

TEST(CorvantisApp, PagesInheritTheDarkThemeSeededFromBlue) {
    CorvantisApp app;
    auto *page = new QWidget;
    app.layers()->setPage(page);
    // The page sets no palette of its own, so these colours come to it from the widgets above it.
    EXPECT_EQ(page->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(page->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(page->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(page->palette().color(QPalette::Highlight).rgba(), 0xFF2196F3u);
}
