/*
 * Runs the separate console window's application against a scripted main window, both joined by an
 * in-process window channel. On opening, the console asks for the log buffer and the host, and
 * afterwards takes pushed log lines and host changes. Typed commands travel the other way, and
 * their replies become the feedback line. The fixture records the calls that reach the main window
 * and can hold back the log reply, which lets a test act while loading is still going on. Tests
 * install the main window's handler before open(), or leave it out to play an unreachable main
 * window.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "platform/in_process_multi_window.h"
#include "support/task_runner.h"
#include "ui/console/screen/console_header_button.h"
#include "ui/console/screen/console_input_row.h"
#include "ui/console/screen/console_log_json.h"
#include "ui/console/screen/console_log_view.h"
#include "ui/console/screen/console_look.h"
#include "ui/console/screen/console_window_app.h"
#include "util/deferred.h"

namespace cv::console {
namespace {

using platform::WindowMethodCall;

// The console window's application in a real in-process channel, facing a
// scripted main window ("0") that records every call it gets.
class ConsoleWindowTest : public ::testing::Test {
protected:
    void SetUp() override { consoleId = cv::test::runTask(windows->createWindow(QStringLiteral("cr_debug:0"), true)); }

    // Kept out of SetUp so that a test can leave window "0" without a handler and see how the
    // console copes.
    void answerAsMain() {
        windows->setMethodHandler(QStringLiteral("0"),
                                  [this](WindowMethodCall call) { return answer(this, std::move(call)); });
    }

    // A static coroutine that takes its state as parameters, because these are copied into the
    // coroutine frame. The captures of a lambda coroutine would belong to the lambda object, which
    // could be gone while the reply is suspended at the gate. The fixture itself must outlive the
    // pending call.
    static QCoro::Task<std::optional<QString>> answer(ConsoleWindowTest *self, WindowMethodCall call) {
        // Recorded before any waiting, so a test can see that a request has arrived while its
        // answer is still held back. A missing argument is written as "-", as in "getLogs:-".
        self->calls << call.method + QStringLiteral(":") + call.argument.value_or(QStringLiteral("-"));
        if (call.method == QLatin1String("getLogs")) {
            Deferred<> gate = self->logsGate;
            // Holds the reply until the test resolves the gate; the buffer is encoded only after
            // that.
            co_await gate;
            co_return encodeLogLines(self->buffer);
        }
        if (call.method == QLatin1String("getHost")) co_return QStringLiteral("localhost:8080");
        if (call.method == QLatin1String("command")) co_return self->commandReply;
        // Other calls, such as consoleDock and consoleClosed, are recorded but get no reply value.
        co_return std::nullopt;
    }

    std::unique_ptr<DebugConsoleWindowApp> open() {
        auto app = std::make_unique<DebugConsoleWindowApp>(platform::WindowController(windows, consoleId),
                                                           QStringLiteral("0"));
        app->resize(InProcessSize);
        return app;
    }

    void send(const QString &method, const QString &argument) {
        cv::test::runTask(windows->invokeMethod(consoleId, method, argument));
    }

    // Goes through real key events on the input field, so trimming, history and clearing of the
    // field are tested along with the sending.
    void submit(DebugConsoleWindowApp &app, const QString &line) {
        QTest::keyClicks(app.screen()->inputRow()->field(), line);
        QTest::keyClick(app.screen()->inputRow()->field(), Qt::Key_Return);
    }

    static constexpr QSize InProcessSize = platform::InProcessMultiWindow::kNewWindowSize;
    QWidget mainWindow;
    // Comes after mainWindow because it is given that widget's address, and so is also released
    // before it. The factory supplies a plain widget for each new window.
    std::shared_ptr<platform::InProcessMultiWindow> windows = std::make_shared<platform::InProcessMultiWindow>(
        QStringLiteral("0"), &mainWindow, [](const QString &, const QString &) { return new QWidget; });
    QString consoleId;
    QStringList calls;
    QStringList buffer{QStringLiteral("one"), QStringLiteral("two")};
    // Loading cannot finish while this is unresolved and the main window answers; tests not
    // concerned with loading resolve it first.
    Deferred<> logsGate;
    // An empty string is a reply that blanks the feedback line, while nullopt is no reply at all.
    std::optional<QString> commandReply = QStringLiteral("done");
};

TEST_F(ConsoleWindowTest, LoadsTheBufferAndTheHostAndKeepsLinesForwardedMeanwhileAfterIt) {
    answerAsMain();
    auto app = open();
    EXPECT_EQ(app->windowTitle(), QStringLiteral("Corvantis Console"));
    EXPECT_TRUE(app->screen()->isLoading());
    ASSERT_TRUE(cv::test::waitUntil([&] { return calls.contains(QStringLiteral("getLogs:-")); }));
    // The main window forwards from the moment it hands out the buffer.
    send(QStringLiteral("newLog"), QStringLiteral("three"));
    logsGate.resolve();
    ASSERT_TRUE(cv::test::waitUntil([&] { return !app->screen()->isLoading(); }));
    EXPECT_EQ(calls, (QStringList{"getLogs:-", "getHost:-"}));
    EXPECT_EQ(app->screen()->lines(), (QStringList{"one", "two", "three"}));
    EXPECT_EQ(app->screen()->logView()->lines(), app->screen()->lines());
    EXPECT_EQ(app->screen()->host(), QStringLiteral("localhost:8080"));
}

TEST_F(ConsoleWindowTest, AnUnreachableMainWindowLeavesAnEmptyLogAndNoHost) {
    auto app = open();
    // The failed calls must still end the loading state, or the console would stay unusable
    // whenever the main window is away.
    ASSERT_TRUE(cv::test::waitUntil([&] { return !app->screen()->isLoading(); }));
    EXPECT_TRUE(app->screen()->lines().isEmpty());
    EXPECT_EQ(app->screen()->host(), QString());
    submit(*app, QStringLiteral("help"));
    ASSERT_TRUE(cv::test::waitUntil([&] { return !app->screen()->feedback().isEmpty(); }));
    EXPECT_EQ(app->screen()->feedback(), QStringLiteral("Error: main window unreachable"));
    // The line is remembered although sending it failed, so the user can recall it and try again.
    EXPECT_EQ(app->screen()->inputRow()->history(), QStringList{"help"});
}

TEST_F(ConsoleWindowTest, AnswersTheMainWindowsCalls) {
    logsGate.resolve();
    answerAsMain();
    auto app = open();
    ASSERT_TRUE(cv::test::waitUntil([&] { return !app->screen()->isLoading(); }));
    send(QStringLiteral("newLog"), QStringLiteral("three"));
    EXPECT_EQ(app->screen()->lines(), (QStringList{"one", "two", "three"}));
    // Replaces the whole log instead of appending, so the three earlier lines vanish and only
    // "fresh" is left.
    send(QStringLiteral("refreshLogs"), encodeLogLines({QStringLiteral("fresh")}));
    EXPECT_EQ(app->screen()->lines(), QStringList{"fresh"});
    EXPECT_EQ(app->screen()->logView()->lines(), QStringList{"fresh"});
    send(QStringLiteral("hostChanged"), QStringLiteral("localhost"));
    EXPECT_EQ(app->screen()->host(), QStringLiteral("localhost"));
    EXPECT_EQ(cv::test::runTask(windows->invokeMethod(consoleId, QStringLiteral("whatever"), std::nullopt)),
              std::nullopt);
    // Together with "fresh" this makes 1006 lines. The size must stop at the limit while "1004" is
    // still last, so lines are dropped from the old end.
    for (int i = 0; i < 1005; ++i)
        send(QStringLiteral("newLog"), QString::number(i));
    EXPECT_EQ(app->screen()->lines().size(), kConsoleLineLimit);
    EXPECT_EQ(app->screen()->lines().last(), QStringLiteral("1004"));
}

TEST_F(ConsoleWindowTest, CommandsGoToTheMainWindowButClearStaysHere) {
    logsGate.resolve();
    answerAsMain();
    auto app = open();
    ASSERT_TRUE(cv::test::waitUntil([&] { return !app->screen()->isLoading(); }));
    // Forgets the calls made while loading, so the comparisons below see only what the commands
    // caused.
    calls.clear();

    // The blanks around the line are stripped before it is sent and before it enters the history.
    submit(*app, QStringLiteral("  like 2 "));
    ASSERT_TRUE(cv::test::waitUntil([&] { return app->screen()->feedback() == QLatin1String("done"); }));
    EXPECT_EQ(calls, QStringList{"command:like 2"});

    // The bare word is handled in this window in any case: the lines, feedback and field are
    // emptied.
    for (const char *clear : {"clear", "CLEAR", "Clear"}) {
        submit(*app, QString::fromLatin1(clear));
        EXPECT_TRUE(app->screen()->lines().isEmpty());
        EXPECT_EQ(app->screen()->feedback(), QString());
        EXPECT_EQ(app->screen()->inputRow()->field()->text(), QString());
    }
    EXPECT_EQ(app->screen()->inputRow()->history(), QStringList{"like 2"}) << "clear is not remembered";

    // An empty reply empties the feedback line; a missing one keeps it.
    commandReply = QStringLiteral("shown");
    submit(*app, QStringLiteral("help"));
    ASSERT_TRUE(cv::test::waitUntil([&] { return app->screen()->feedback() == QLatin1String("shown"); }));
    commandReply = QString();
    submit(*app, QStringLiteral("clear all"));
    // Three calls are "like 2", "help" and "clear all". The three bare clears added none, and
    // "clear all" is sent because only the exact word is handled here.
    ASSERT_TRUE(cv::test::waitUntil([&] { return calls.size() == 3; }));
    ASSERT_TRUE(cv::test::waitUntil([&] { return app->screen()->feedback().isEmpty(); }));
    EXPECT_EQ(calls.last(), QStringLiteral("command:clear all"));
}

TEST_F(ConsoleWindowTest, EscapeIsLeftToTheField) {
    logsGate.resolve();
    answerAsMain();
    auto app = open();
    // Typed without waiting for loading to end, so the field must accept input from the start.
    QTest::keyClicks(app->screen()->inputRow()->field(), QStringLiteral("abc"));
    QTest::keyClick(app->screen()->inputRow()->field(), Qt::Key_Escape);
    EXPECT_EQ(app->screen()->inputRow()->field()->text(), QStringLiteral("abc"));
    ASSERT_TRUE(cv::test::waitUntil([&] { return !app->screen()->isLoading(); }));
    // Escape must not have been taken as a request to dock the console either.
    EXPECT_FALSE(calls.contains(QStringLiteral("consoleDock:-")));
}

TEST_F(ConsoleWindowTest, DockAsksTheMainWindowAndTheEndSaysGoodbyeWithItsId) {
    logsGate.resolve();
    answerAsMain();
    auto app = open();
    ASSERT_TRUE(cv::test::waitUntil([&] { return !app->screen()->isLoading(); }));
    EXPECT_EQ(app->screen()->dockButton()->toolTip(), QStringLiteral("Dock in app"));
    app->screen()->dockButton()->click();
    ASSERT_TRUE(cv::test::waitUntil([&] { return calls.contains(QStringLiteral("consoleDock:-")); }));
    // Destroying the application sends consoleClosed with this window's id, which tells the main
    // window which console went away.
    app.reset();
    ASSERT_TRUE(cv::test::waitUntil([&] { return calls.contains(QStringLiteral("consoleClosed:") + consoleId); }));
    // The handler has to go with the application; otherwise a later call to this window would
    // reach a destroyed object.
    EXPECT_FALSE(windows->hasMethodHandler(consoleId));
}

} // namespace
} // namespace cv::console
