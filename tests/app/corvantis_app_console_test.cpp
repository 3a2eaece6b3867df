/*
 * Exercises the debug console in its two forms, docked in the main window and in a window of its
 * own, with both windows living in this process. Opening a window goes from the application
 * through the in-process facility to openEngine(), which runs the normal application start for it.
 * Log lines, commands and host changes then travel as method calls between that window and the
 * main window, whose id is "0". Delivery takes turns of the event loop, so the tests wait for a
 * state before they compare it.
 */
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "app/corvantis_app.h"
#include "app/startup.h"
#include "data/services/core/logger.h"
#include "platform/in_process_multi_window.h"
#include "support/task_runner.h"
#include "ui/console/screen/console_header_button.h"
#include "ui/console/screen/console_input_row.h"
#include "ui/console/screen/console_window_app.h"
#include "ui/console/screen/debug_console.h"

using namespace cv;

namespace {

// Counts when the task runs, which lets a test tell one reconnect from several.
QCoro::Task<void> countReconnect(int *count) {
    ++*count;
    co_return;
}

// The root in a main window, with a real in-process facility whose new
// windows run the application's start (the console branch) as the runner's do.
class RootConsoleTest : public ::testing::Test {
protected:
    // Logs one line before the application exists, so that the buffer has something older than any
    // console to show.
    void SetUp() override {
        Logger::resetForTests();
        Logger::debug(QStringLiteral("before the console"));
        // The same registry goes to every window that openEngine() starts, so these windows find
        // the facility the main window uses.
        registry.registerPlugin(windows);
        app = new CorvantisApp(&mainWindow);
        app->layers()->setPage(page);
        app->setReconnectAction([this] { return countReconnect(&reconnects); });
        // The host commands read and write the fixture's `host` string, so a test can change it
        // behind the console's back or see what a command set.
        console::DebugCommandPorts commands;
        commands.currentHost = [this] { return host; };
        commands.setHost = [this](const QString &value) { host = value; };
        commands.productionHost = [] { return QStringLiteral("api.example.test"); };
        app->setConsole(CorvantisApp::ConsoleSetup{.windows = windows, .windowId = "0", .commands = commands});
        mainWindow.resize(1000, 700);
        app->resize(1000, 700);
    }
    void TearDown() override {
        // Deleted by hand although mainWindow is its parent: mainWindow is declared first and so
        // destroyed last, when the counters, the host and the facility that the application's
        // callbacks use would already be gone.
        delete app;
        Logger::resetForTests();
    }

    // Called by the facility for each new window. It answers the window, or null when the
    // application's start reports failure, and counts only the windows that started.
    QWidget *openEngine(const QString &id, const QString &argument) {
        auto *window = new QWidget(nullptr, Qt::Window);
        // Closing the window also deletes it, which is what the QPointer checks in the tests watch
        // for.
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto *view = new QWidget(window);
        // A line logged while the window is being made must not be lost.
        Logger::debug(QStringLiteral("while opening ") + id);
        platform::EngineContext context;
        context.view = view;
        context.windowId = id;
        context.windowArgument = argument;
        context.registrar = &registry;
        if (startApplication(context) != 0) {
            delete window;
            return nullptr;
        }
        ++opened;
        return window;
    }

    void pressF3(QWidget *target) { QTest::keyClick(target, Qt::Key_F3); }

    // Goes by the application's flag first, so a console widget that is present but switched off
    // counts as none.
    console::DebugConsole *docked() const {
        return app->isDockedConsoleOn() ? qobject_cast<console::DebugConsole *>(app->layers()->dockedConsole())
                                        : nullptr;
    }

    // Looked up anew on every call, since the id vanishes when the window closes and a later
    // window gets another one.
    QWidget *consoleWindow() const {
        return app->consoleWindowId() ? windows->windowWidget(*app->consoleWindowId()) : nullptr;
    }

    // Null without a window and also while the window has no console screen yet, so waits test the
    // result before they use it.
    console::ConsoleScreen *consoleScreen() const {
        QWidget *window = consoleWindow();
        return window ? window->findChild<console::ConsoleScreen *>() : nullptr;
    }

    // Opens the console window and waits until it shows the main window's log.
    console::ConsoleScreen *openWindow() {
        cv::test::runTask(app->openConsoleWindow());
        // The finished call does not mean that the log has arrived; the screen may still be
        // loading it.
        EXPECT_TRUE(cv::test::waitUntil([&] { return consoleScreen() && !consoleScreen()->isLoading(); }));
        return consoleScreen();
    }

    // Types into the field as a person would, so the line takes the same path as real input. Needs
    // an open console screen.
    void submitInConsole(const QString &line) {
        QTest::keyClicks(consoleScreen()->inputRow()->field(), line);
        QTest::keyClick(consoleScreen()->inputRow()->field(), Qt::Key_Return);
    }

    QWidget mainWindow;
    // Has no parent until SetUp() hands it to the application's layers.
    QWidget *page = new QWidget;
    CorvantisApp *app = nullptr;
    platform::PluginRegistry registry;
    // Must follow mainWindow, whose address it takes. The callback uses members declared further
    // down, which is fine because it runs only when a window is opened.
    std::shared_ptr<platform::InProcessMultiWindow> windows = std::make_shared<platform::InProcessMultiWindow>(
        "0", &mainWindow, [this](const QString &id, const QString &argument) { return openEngine(id, argument); });
    QString host = QStringLiteral("api.example.test");
    int reconnects = 0;
    int opened = 0;
};

// Toggles the docked console by key and checks which key events must leave it alone: those of a
// foreign window and automatic repeats.
TEST_F(RootConsoleTest, F3ShowsAFreshDockedConsoleAndHidesIt) {
    pressF3(page);
    console::DebugConsole *first = docked();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->lines(), Logger::buffer());
    pressF3(page);
    EXPECT_FALSE(app->isDockedConsoleOn());
    pressF3(page);
    ASSERT_NE(docked(), nullptr);
    EXPECT_NE(docked(), first) << "each appearance is a new console";

    // Escape in the console closes it.
    QTest::keyClick(docked()->inputRow()->field(), Qt::Key_Escape);
    EXPECT_FALSE(app->isDockedConsoleOn());

    // Keys of another window of the process are not the main window's.
    QWidget other;
    // `other` is no child of the main window, so the key must not reach the application's toggle.
    pressF3(&other);
    EXPECT_FALSE(app->isDockedConsoleOn());
    // Repeats are not presses.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(page, &repeat);
    EXPECT_FALSE(app->isDockedConsoleOn());
}

// Moves from the docked console to the window and checks that the lines logged before, during and
// after the opening are all there, without gaps or doubles.
TEST_F(RootConsoleTest, OpeningTheWindowReplacesTheDockedConsoleAndEveryLineArrivesOnce) {
    pressF3(page);
    ASSERT_NE(docked(), nullptr);
    docked()->openInWindowButton()->click();
    ASSERT_TRUE(cv::test::waitUntil([&] { return consoleScreen() && !consoleScreen()->isLoading(); }));
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(app->isDockedConsoleOn()) << "never both at once";
    ASSERT_TRUE(cv::test::waitUntil([&] { return consoleWindow()->isVisible(); }));
    EXPECT_EQ(consoleWindow()->windowTitle(), QStringLiteral("Corvantis Console"));

    for (int i = 0; i < 5; ++i)
        Logger::debug(QStringLiteral("after %1").arg(i));
    ASSERT_TRUE(cv::test::waitUntil([&] { return consoleScreen()->lines().size() == Logger::buffer().size(); }));
    // Settle any stray delivery before comparing.
    QCoreApplication::processEvents();
    // Comparing the whole lists finds a doubled or misplaced line, which the equal sizes awaited
    // above could hide.
    EXPECT_EQ(consoleScreen()->lines(), Logger::buffer());
    EXPECT_EQ(consoleScreen()->host(), QStringLiteral("api.example.test"));
    EXPECT_TRUE(Logger::hasLogWindowHook());

    // F3 now shows the window and leaves the docked flag alone.
    cv::test::runTask(windows->hideWindow(*app->consoleWindowId()));
    pressF3(page);
    EXPECT_FALSE(app->isDockedConsoleOn());
    ASSERT_TRUE(cv::test::waitUntil([&] { return consoleWindow()->isVisible(); }));
}

// Docks from the window's own button, then opens a second window to see that late messages of the
// first do not disturb it.
TEST_F(RootConsoleTest, DockingClosesTheWindowAndLeavesExactlyOneConsole) {
    console::ConsoleScreen *screen = openWindow();
    ASSERT_NE(screen, nullptr);
    const QString firstId = *app->consoleWindowId();
    // Becomes null when the window is deleted, so the wait below covers its destruction and not
    // just its disappearance from view.
    QPointer<QWidget> window = consoleWindow();
    screen->dockButton()->click();
    ASSERT_TRUE(cv::test::waitUntil([&] { return app->isDockedConsoleOn() && window.isNull(); }));
    EXPECT_FALSE(app->consoleWindowId().has_value());
    EXPECT_FALSE(Logger::hasLogWindowHook());
    EXPECT_NE(docked(), nullptr);
    // Searches the whole layer tree, so a console left over beside the current one would be
    // counted.
    EXPECT_EQ(app->layers()->findChildren<console::DebugConsole *>().size(), 1);
    Logger::debug(QStringLiteral("after docking"));
    EXPECT_TRUE(docked()->lines().last().endsWith(QStringLiteral("after docking")));

    pressF3(page);
    EXPECT_FALSE(app->isDockedConsoleOn());
    // The closed window's goodbye does not forget a window opened after it.
    openWindow();
    ASSERT_TRUE(app->consoleWindowId().has_value());
    EXPECT_NE(*app->consoleWindowId(), firstId);
    // Gives any message still under way from the closed window its chance to arrive before the id
    // is checked again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(app->consoleWindowId().has_value());
    EXPECT_EQ(opened, 2);
}

// Closing by the window itself, without the dock button, must clear the id and the log hook but
// leave the docked console off.
TEST_F(RootConsoleTest, ClosingTheWindowMakesF3ToggleTheDockedConsoleAgain) {
    openWindow();
    QPointer<QWidget> window = consoleWindow();
    window->close();
    ASSERT_TRUE(cv::test::waitUntil([&] { return !app->consoleWindowId().has_value(); }));
    EXPECT_FALSE(Logger::hasLogWindowHook());
    EXPECT_FALSE(app->isDockedConsoleOn()) << "a closed window does not dock";
    pressF3(page);
    EXPECT_TRUE(app->isDockedConsoleOn());
}

// Follows a command from the window's input to the main window and back: "host dev" sets the
// fixture's host to "localhost", reconnects once, updates the header and returns its feedback.
TEST_F(RootConsoleTest, CommandsRunInTheMainWindowAndHostChangesReachTheWindowsHeader) {
    openWindow();
    submitInConsole(QStringLiteral("host dev"));
    ASSERT_TRUE(cv::test::waitUntil([&] { return consoleScreen()->host() == QLatin1String("localhost"); }));
    EXPECT_EQ(host, QStringLiteral("localhost"));
    EXPECT_EQ(reconnects, 1);
    ASSERT_TRUE(cv::test::waitUntil([&] { return !consoleScreen()->feedback().isEmpty(); }));
    EXPECT_TRUE(consoleScreen()->feedback().startsWith(QString::fromUtf8("Host → localhost")));

    // "clear" sent through the channel (with a further word) clears nothing
    // in the main window and empties the window's feedback line.
    const QStringList before = Logger::buffer();
    submitInConsole(QStringLiteral("clear please"));
    // The host command left feedback behind, so its disappearance shows that the answer to this
    // command has come back.
    ASSERT_TRUE(cv::test::waitUntil([&] { return consoleScreen()->feedback().isEmpty(); }));
    EXPECT_EQ(Logger::buffer(), before);
}

// Opening again while a window is known must reuse it and bring its lines and host up to date.
TEST_F(RootConsoleTest, ReopeningARememberedWindowRefreshesItsLinesAndHost) {
    openWindow();
    const QString id = *app->consoleWindowId();
    submitInConsole(QStringLiteral("clear"));
    EXPECT_TRUE(consoleScreen()->lines().isEmpty());
    // Set directly and not by a command, so no message announces it; the header can learn of it
    // only through the refresh.
    host = QStringLiteral("10.0.0.2:8080");
    pressF3(page);
    EXPECT_FALSE(app->isDockedConsoleOn());
    // The key press gives no task to wait for. This call is run to its end, so the comparisons
    // below need no further waiting.
    cv::test::runTask(app->openConsoleWindow());
    EXPECT_EQ(*app->consoleWindowId(), id);
    // Together with the unchanged id this shows that neither request started another window.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(consoleScreen()->lines(), Logger::buffer());
    EXPECT_EQ(consoleScreen()->host(), QStringLiteral("10.0.0.2:8080"));
    Logger::debug(QStringLiteral("after the refresh"));
    ASSERT_TRUE(cv::test::waitUntil([&] { return consoleScreen()->lines().size() == Logger::buffer().size(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(consoleScreen()->lines(), Logger::buffer());
}

// A line that cannot be delivered must make the application drop the window's id and its log hook,
// and not turn to the docked console instead.
TEST_F(RootConsoleTest, AWindowThatCannotTakeALineIsForgotten) {
    openWindow();
    const QString id = *app->consoleWindowId();
    // Leaves the window open but without a handler, so the next forwarded line fails on the
    // receiving side.
    windows->setMethodHandler(id, {});
    Logger::debug(QStringLiteral("undeliverable"));
    ASSERT_TRUE(cv::test::waitUntil([&] { return !app->consoleWindowId().has_value(); }));
    EXPECT_FALSE(Logger::hasLogWindowHook());
    EXPECT_FALSE(app->isDockedConsoleOn());
}

// Calls the main window's handler directly, with no console window involved, and compares the
// reply to each method.
TEST_F(RootConsoleTest, TheMainWindowAnswersOnlyTheProtocolsCalls) {
    struct Case {
        const char *method;
        std::optional<QString> argument;
        // Empty when the call is expected to complete without a value, as for a method outside the
        // protocol.
        std::optional<QString> reply;
    };
    const Case cases[] = {
        {"getHost", std::nullopt, QStringLiteral("api.example.test")},
        {"command", QStringLiteral("host"), QStringLiteral("Usage: host <prod|dev|localhost|ip>")},
        {"somethingElse", QStringLiteral("x"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(cv::test::runTask(windows->invokeMethod("0", QString::fromLatin1(c.method), c.argument)), c.reply);
    }
    // A command without its text is an error for the caller, where an unknown method merely gets
    // no value.
    EXPECT_THROW(cv::test::runTask(windows->invokeMethod("0", "command", std::nullopt)), std::exception);
    // Without a console window, the buffer is handed out but nothing is forwarded.
    EXPECT_FALSE(cv::test::runTask(windows->invokeMethod("0", "getLogs", std::nullopt))->isEmpty());
    // Asking for the log must not by itself start the forwarding of later lines.
    EXPECT_FALSE(Logger::hasLogWindowHook());
}

} // namespace
