/*
 * Creates windows through the in-process multi-window facility and checks what the entry point
 * behind the opener receives, and what remains when it fails. The fixture's entry point copies
 * each context into a list, then throws or answers as the two flags say, so a test sets them
 * before it calls createWindow. The id that createWindow yields leads back to the widget, which
 * ties the recorded context to a real top-level window.
 */
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>
#include <stdexcept>

#include "runner/plugins/engine_window_opener.h"
#include "support/task_runner.h"

namespace cv::runner {
namespace {

// The facility over the runner's opener: each new window runs the entry
// point with its own id and argument and the shared registry.
class EngineWindowOpenerTest : public ::testing::Test {
protected:
    int answer = 0;
    bool throwAtStart = false;
    std::vector<platform::EngineContext> entered;
    QWidget mainWindow;
    platform::PluginRegistry registry;
    // Declared last because its opener captures this fixture and points at mainWindow and
    // registry: members are destroyed in reverse order, so this reference goes before them.
    std::shared_ptr<platform::InProcessMultiWindow> windows =
        std::make_shared<platform::InProcessMultiWindow>("0", &mainWindow,
                                                         makeEngineWindowOpener(
                                                             [this](platform::EngineContext *context) {
                                                                 // Recorded before the throw, so failed starts count
                                                                 // too: the refusing and the throwing call together
                                                                 // leave two entries.
                                                                 entered.push_back(*context);
                                                                 if (throwAtStart)
                                                                     throw std::runtime_error("broken start");
                                                                 return answer;
                                                             },
                                                             &registry));
};

TEST_F(EngineWindowOpenerTest, ANewWindowRunsTheEntryPointInAViewOfItsOwn) {
    const QString id = cv::test::runTask(windows->createWindow("cr_debug:0", true));
    ASSERT_EQ(entered.size(), 1u);
    const platform::EngineContext &context = entered.front();
    EXPECT_EQ(context.windowId, id);
    EXPECT_EQ(context.windowArgument, "cr_debug:0");
    EXPECT_EQ(context.registrar, &registry);
    QWidget *window = windows->windowWidget(id);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(context.view->window(), window);
    EXPECT_FALSE(window->isVisible()) << "hidden until its opener shows it";

    // Closing it by hand ends it for the channel too.
    cv::test::runTask(windows->showWindow(id));
    // Becomes null when the widget is destroyed, where the raw pointer would dangle.
    QPointer<QWidget> closing = window;
    window->close();
    // A deferred deletion waits for the event loop, so it is delivered here by hand before the
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull()) << "a closed engine window goes away";
    EXPECT_THROW(cv::test::runTask(windows->showWindow(id)), platform::WindowChannelError);
}

TEST_F(EngineWindowOpenerTest, AnEntryPointThatRefusesOrThrowsOpensNoWindow) {
    answer = 2;
    EXPECT_THROW(cv::test::runTask(windows->createWindow("cr_debug:0", true)), platform::WindowChannelError);
    // Back to the accepting answer, so that only the exception can fail the second call.
    answer = 0;
    throwAtStart = true;
    EXPECT_THROW(cv::test::runTask(windows->createWindow("cr_debug:0", true)), platform::WindowChannelError);
    EXPECT_EQ(entered.size(), 2u);
    // Proves that the list does hold live top-level widgets before the loop looks for leftovers in
    // it. The prefix compared there is 12 characters long, as in left(12).
    EXPECT_TRUE(QApplication::topLevelWidgets().contains(&mainWindow));
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_NE(widget->objectName().left(12), QStringLiteral("engineWindow")) << "a failed window stays behind";
}

} // namespace
} // namespace cv::runner
