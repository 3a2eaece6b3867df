/*
 * Exercises the facility that creates windows inside one process and passes method calls between
 * them. The fixture gives it a main window with id 0 and an opener that builds plain widgets and
 * records each request. Calls are answered through the event loop, so tests either run a task to
 * its end with runTask or wait for a flag. Windows that are unknown, closed, destroyed or without
 * a handler must answer with WindowChannelError and not leave the caller waiting.
 */
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/in_process_multi_window.h"
#include "support/task_runner.h"

namespace cv::platform {
namespace {

// Makes a call visible in its reply: getHost without an argument gives "getHost:-", and newLog
// with x gives "newLog:x".
QCoro::Task<std::optional<QString>> echo(WindowMethodCall call) {
    co_return call.method + QStringLiteral(":") + call.argument.value_or(QStringLiteral("-"));
}

QCoro::Task<std::optional<QString>> failing(WindowMethodCall call) {
    // The co_return below makes this a coroutine, so the exception is kept in the task and reaches
    // whoever awaits it, not the code that merely calls the handler.
    if (!call.method.isEmpty()) throw std::runtime_error("handler broke");
    co_return std::nullopt;
}

// A main window and a facility whose new windows are plain widgets; an
// opener that fails while `refuse` is set.
class MultiWindowTest : public ::testing::Test {
protected:
    // Declared before windows, as are refuse and opened, because members are destroyed in reverse
    // order: the facility goes first, while the widget and the state its opener uses still exist.
    QWidget mainWindow;
    bool refuse = false;
    QStringList opened;
    std::shared_ptr<InProcessMultiWindow> windows = std::make_shared<InProcessMultiWindow>(
        QStringLiteral("0"), &mainWindow, [this](const QString &id, const QString &argument) -> QWidget * {
            // Recorded before the refusal, so a test can learn the id of a window that was never
            // created.
            opened << id + QStringLiteral("|") + argument;
            return refuse ? nullptr : new QWidget;
        });

    QString create(const QString &argument = QStringLiteral("arg")) {
        return cv::test::runTask(windows->createWindow(argument, true));
    }
};

TEST_F(MultiWindowTest, CallsAreAnsweredOnALaterTurnOfTheEventLoop) {
    windows->setMethodHandler(QStringLiteral("0"), echo);
    std::optional<QString> reply;
    bool done = false;
    // Everything comes in as parameters, because a coroutine copies those into its own frame,
    // whereas captures would live in the lambda object. The two pointers must stay valid until the
    // task ends.
    auto call = [](std::shared_ptr<InProcessMultiWindow> facility, std::optional<QString> *out,
                   bool *finished) -> QCoro::Task<void> {
        *out = co_await facility->invokeMethod(QStringLiteral("0"), QStringLiteral("getHost"), std::nullopt);
        *finished = true;
    };
    auto task = call(windows, &reply, &done);
    // The task has already run up to its co_await here, so a reply given directly would have set
    // done.
    EXPECT_FALSE(done) << "answered inside the caller's turn";
    ASSERT_TRUE(cv::test::waitUntil([&] { return done; }));
    EXPECT_EQ(reply, QStringLiteral("getHost:-"));
    EXPECT_EQ(cv::test::runTask(windows->invokeMethod(QStringLiteral("0"), QStringLiteral("newLog"), "x")),
              QStringLiteral("newLog:x"));
}

TEST_F(MultiWindowTest, CallsArriveInTheOrderTheyWereSent) {
    QStringList received;
    windows->setMethodHandler(QStringLiteral("0"),
                              [&received](WindowMethodCall call) -> QCoro::Task<std::optional<QString>> {
                                  // Must come before the next line, which moves the call and its
                                  // argument away.
                                  received << *call.argument;
                                  return echo(std::move(call));
                              });
    // Holds the tasks without awaiting them, so all four calls are under way before the event loop
    // gets a chance to deliver any.
    std::vector<QCoro::Task<std::optional<QString>>> pending;
    for (const char *line : {"a", "b", "c", "d"})
        pending.push_back(
            windows->invokeMethod(QStringLiteral("0"), QStringLiteral("newLog"), QString::fromLatin1(line)));
    ASSERT_TRUE(cv::test::waitUntil([&] { return received.size() == 4; }));
    EXPECT_EQ(received, (QStringList{"a", "b", "c", "d"}));
}

TEST_F(MultiWindowTest, CallsFailForWindowsThatCannotAnswer) {
    const QString withoutHandler = create();
    const QString closed = create();
    windows->setMethodHandler(closed, echo);
    cv::test::runTask(windows->closeWindow(closed));
    const QString destroyed = create();
    windows->setMethodHandler(destroyed, echo);
    // Deletes the widget behind the facility's back; it must notice this by itself and stop
    // treating the window as able to answer.
    delete windows->windowWidget(destroyed);
    const QString removed = create();
    windows->setMethodHandler(removed, echo);
    // An empty handler removes the one set on the line above.
    windows->setMethodHandler(removed, {});
    const QString broken = create();
    windows->setMethodHandler(broken, failing);

    struct Case {
        const char *what;
        QString id;
    };
    for (const Case &c : {Case{"never created", QStringLiteral("42")}, Case{"no handler yet", withoutHandler},
                          Case{"closed by the facility", closed}, Case{"destroyed by its user", destroyed},
                          Case{"handler removed", removed}}) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(cv::test::runTask(windows->invokeMethod(c.id, QStringLiteral("getLogs"), std::nullopt)),
                     WindowChannelError);
    }
    // A handler that throws is different from a window that cannot answer: its own exception
    // travels back to the caller.
    EXPECT_THROW(cv::test::runTask(windows->invokeMethod(broken, QStringLiteral("getLogs"), std::nullopt)),
                 std::runtime_error);
    // Unknown and closed windows cannot be shown, described or handled either.
    EXPECT_THROW(cv::test::runTask(windows->showWindow(closed)), WindowChannelError);
    EXPECT_THROW(cv::test::runTask(windows->describeWindow(QStringLiteral("42"))), WindowChannelError);
    // Setting a handler on a closed window does not throw; it is ignored, which only
    // hasMethodHandler reveals.
    windows->setMethodHandler(closed, echo);
    EXPECT_FALSE(windows->hasMethodHandler(closed));
}

TEST_F(MultiWindowTest, NewWindowsStartHiddenWithTheirArgumentAndCanBeShownAndHidden) {
    const QString id = create(QStringLiteral("cr_debug:0"));
    EXPECT_NE(id, QStringLiteral("0"));
    EXPECT_EQ(opened, QStringList{id + QStringLiteral("|cr_debug:0")});
    QWidget *widget = windows->windowWidget(id);
    ASSERT_NE(widget, nullptr);
    EXPECT_FALSE(widget->isVisible());
    // The opener returns a bare QWidget, so the size must have been set by the facility.
    EXPECT_EQ(widget->size(), InProcessMultiWindow::kNewWindowSize);
    const WindowDescription description = cv::test::runTask(windows->describeWindow(id));
    EXPECT_EQ(description.id, id);
    EXPECT_EQ(description.argument, QStringLiteral("cr_debug:0"));
    EXPECT_EQ(cv::test::runTask(windows->describeWindow(QStringLiteral("0"))).argument, QString());

    cv::test::runTask(windows->showWindow(id));
    EXPECT_TRUE(widget->isVisible());
    cv::test::runTask(windows->hideWindow(id));
    EXPECT_FALSE(widget->isVisible());
    EXPECT_NE(create(), id) << "each window has an id of its own";
}

TEST_F(MultiWindowTest, AWindowThatCannotStartIsNotCreated) {
    refuse = true;
    EXPECT_THROW(create(), WindowChannelError);
    ASSERT_EQ(opened.size(), 1);
    // Entries look like id|argument, so the part before the first bar is the id that was handed
    // out. Describing it must fail, or a refused window would have left a half-made entry behind.
    const QString id = opened.first().section(QLatin1Char('|'), 0, 0);
    EXPECT_THROW(cv::test::runTask(windows->describeWindow(id)), WindowChannelError);
}

// A missing opener is reported like a refusing one, through the same exception, and not by a crash
// on an empty callback.
TEST_F(MultiWindowTest, WithoutAnOpenerNoWindowCanBeCreated) {
    InProcessMultiWindow lonely(QStringLiteral("0"), &mainWindow, {});
    EXPECT_THROW(cv::test::runTask(lonely.createWindow(QStringLiteral("x"), true)), WindowChannelError);
}

TEST_F(MultiWindowTest, TheMainWindowIsNotClosedThroughTheFacility) {
    EXPECT_THROW(cv::test::runTask(windows->closeWindow(QStringLiteral("0"))), WindowChannelError);
}

} // namespace
} // namespace cv::platform
