/*
 * Exercises the widgets that host pages, dialogs, snackbars and swapped children, plus the helper
 * that merges change requests. Pushing a page or showing a dialog returns a task that completes
 * with a result when the page or dialog goes; collect() waits on it and records the outcome in the
 * test's locals. Most time-dependent checks step a fake clock past a transition, adding a few
 * milliseconds so that the last frame is included. Real Qt events are used where input, focus or
 * deferred work is the point.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "support/fake_time.h"
#include "support/task_runner.h"
#include "ui/runtime/animated_switcher.h"
#include "ui/runtime/change_coalescer.h"
#include "ui/runtime/frame_scheduler.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/navigator.h"
#include "ui/runtime/snackbar_host.h"

using namespace cv::ui;

namespace {
// Starts running when called and suspends at co_await until the task completes, so callers may
// drop the returned task. The task is taken by value to keep it alive meanwhile. Both pointers are
// written on completion and must still be valid then; done is set last, so once it is true the
// result is there.
QCoro::Task<void> collect(QCoro::Task<QVariant> task, QVariant *out, bool *done) {
    *out = co_await task;
    *done = true;
}

// The object name equals the route name, which lets tests find a page with findChild() and name it
// in event lists.
QWidget *labelled(const QString &name) {
    auto *page = new QLabel(name);
    page->setObjectName(name);
    return page;
}
} // namespace

class NavigatorTest : public ::testing::Test {
protected:
    // Declared before the navigator, so the fake clock is in place when the navigator is built and
    // outlives it.
    cv::test::FakeTime time;
    Navigator navigator;
    void SetUp() override {
        navigator.resize(400, 300);
        navigator.setRouteFactory([](const RouteSettings &s) { return labelled(s.name); });
    }
};

TEST_F(NavigatorTest, PushCompletesWithThePopResult) {
    navigator.pushNamed("/");
    QVariant result;
    bool done = false;
    collect(navigator.pushNamed("/profile"), &result, &done);
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/", "/profile"}));
    EXPECT_FALSE(done);
    EXPECT_TRUE(navigator.pop(QVariant(42)));
    // True straight after pop(), with no turn of the event loop: the waiting coroutine is resumed
    // inside the call.
    EXPECT_TRUE(done);
    EXPECT_EQ(result.toInt(), 42);
    EXPECT_EQ(navigator.currentRouteName(), "/");
    EXPECT_FALSE(navigator.pop()); // the last route stays
}

TEST_F(NavigatorTest, PushAndRemoveUntilLeavesOneRouteAndReleasesTheOthers) {
    QVariant first;
    bool firstDone = false;
    collect(navigator.pushNamed("/"), &first, &firstDone);
    navigator.pushNamed("/dashboard");
    navigator.pushNamed("/profile");
    QSignalSpy removed(navigator.observer(), &RouteObserver::didRemove);
    // Without a predicate no route is kept. The page that nobody popped must still complete its
    // task, with an invalid QVariant, or its caller would wait for ever.
    navigator.pushNamedAndRemoveUntil("/login");
    EXPECT_EQ(navigator.routeNames(), QStringList{"/login"});
    EXPECT_TRUE(firstDone);
    EXPECT_FALSE(first.isValid());
    EXPECT_EQ(removed.count(), 3);
}

TEST_F(NavigatorTest, ReplaceSwapsTheTopRoute) {
    navigator.pushNamed("/");
    QVariant result;
    bool done = false;
    collect(navigator.pushNamed("/a"), &result, &done);
    // The third argument is the result handed to whoever awaits the replaced route, not to the new
    // one.
    navigator.replaceNamed("/b", {}, QVariant("gone"));
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/", "/b"}));
    EXPECT_TRUE(done);
    EXPECT_EQ(result.toString(), "gone");
}

TEST_F(NavigatorTest, FadeThroughShowsTheLivePageOnlyAfterTheTransition) {
    navigator.pushNamed("/");
    // Shown only after the first push, so the transition examined below is that of the second
    // page.
    navigator.show();
    navigator.pushNamed("/next");
    QWidget *next = navigator.currentPage();
    EXPECT_TRUE(navigator.isTransitioning());
    EXPECT_FALSE(next->isVisible()); // a snapshot stands in while fading
    time.advance(Navigator::kTransitionMs + 20);
    EXPECT_FALSE(navigator.isTransitioning());
    EXPECT_TRUE(next->isVisible());
    EXPECT_FALSE(navigator.findChild<QWidget *>("/")->isVisible());
}

// The settings family slides in over 320 ms, and its pop plays the same
// transition backwards; other pages keep the plain fade both ways.
TEST_F(NavigatorTest, ASlidingRouteSlidesInAndOutOverItsOwnTime) {
    navigator.pushNamed("/");
    navigator.show();
    struct Case {
        const char *name;
        PageTransition transition;
        qint64 ms;
    };
    // Each duration is bracketed from both sides: still running 10 ms before its end, finished 10
    // ms after it. Should the slide use the fade's time, or the other way round, one of the two
    // checks would fail.
    for (const Case c : {Case{"slide", PageTransition::slide, Navigator::kSlideTransitionMs},
                         Case{"fade", PageTransition::fade, Navigator::kTransitionMs}}) {
        navigator.pushNamed("/next", {}, c.transition);
        time.advance(c.ms - 10);
        EXPECT_TRUE(navigator.isTransitioning()) << c.name;
        time.advance(20);
        EXPECT_FALSE(navigator.isTransitioning()) << c.name;
        // pop() is given no transition; the route has to remember the one it was pushed with.
        ASSERT_TRUE(navigator.pop());
        time.advance(c.ms - 10);
        EXPECT_TRUE(navigator.isTransitioning()) << c.name;
        time.advance(20);
        EXPECT_FALSE(navigator.isTransitioning()) << c.name;
    }
}

// Setting the system clock back during a push must not leave the page hidden.
TEST_F(NavigatorTest, PushFinishesWhenTheSystemClockIsSetBack) {
    navigator.pushNamed("/");
    navigator.show();
    navigator.pushNamed("/next");
    time.clock().setNowMs(time.clock().nowMs() - 3'600'000);
    time.advance(Navigator::kTransitionMs + 20);
    EXPECT_FALSE(navigator.isTransitioning());
    EXPECT_TRUE(navigator.currentPage()->isVisible());
}

// While a page fades in or out, neither the page underneath nor the one
// arriving takes input: a quick double click pushes once.
TEST_F(NavigatorTest, NoPageTakesInputDuringATransition) {
    int pushes = 0;
    int keys = 0;
    auto *home = new QWidget();
    auto *button = new QPushButton("open", home);
    button->setGeometry(10, 10, 100, 40);
    QObject::connect(button, &QPushButton::clicked, [&] {
        ++pushes;
        navigator.pushNamed("/details");
    });
    auto *field = new QLineEdit(home);
    field->setGeometry(10, 80, 100, 30);
    // textEdited is emitted for typing only, not for text set by the program, so the counter sees
    // just the key events that got through.
    QObject::connect(field, &QLineEdit::textEdited, [&] { ++keys; });
    navigator.push(home, {"/", {}});
    navigator.show();
    QApplication::setActiveWindow(&navigator);
    // The native window has to be up before windowHandle() can be used as a target for the clicks
    // and keys below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    field->setFocus();

    // Taken in the page's coordinates, (59, 29), and used as window coordinates; this works as
    // long as the page sits at the navigator's top left corner.
    const QPoint onButton = button->geometry().center();
    // Events go to the window, not to the button, so they pass through the normal search for the
    // widget under the pointer. Sent to the button directly, they would skip whatever lies over
    // it.
    QTest::mouseClick(navigator.windowHandle(), Qt::LeftButton, {}, onButton);
    ASSERT_EQ(pushes, 1);
    ASSERT_TRUE(navigator.isTransitioning());
    QTest::mouseClick(navigator.windowHandle(), Qt::LeftButton, {}, onButton);
    QTest::keyClick(navigator.windowHandle(), Qt::Key_A);
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(navigator.depth(), 2);

    time.advance(Navigator::kTransitionMs + 20);
    navigator.pop();
    EXPECT_TRUE(navigator.isTransitioning()); // fading out over the uncovered page
    QTest::mouseClick(navigator.windowHandle(), Qt::LeftButton, {}, onButton);
    EXPECT_EQ(pushes, 1);
    time.advance(Navigator::kTransitionMs + 20);
    QTest::mouseClick(navigator.windowHandle(), Qt::LeftButton, {}, onButton);
    EXPECT_EQ(pushes, 2); // live again once the fade ends
}

// Screens learn that they themselves are covered and uncovered, named or not.
TEST_F(NavigatorTest, ObserverReportsPagesNamedOrNot) {
    // Collects the signals in the order they arrive, so the final comparison checks their sequence
    // as well as their content.
    QStringList events;
    auto *observer = navigator.observer();
    auto nameOf = [](QWidget *page) { return page ? page->objectName() : QStringLiteral("-"); };
    QObject::connect(observer, &RouteObserver::covered, [&](QWidget *p) { events << "covered " + nameOf(p); });
    QObject::connect(observer, &RouteObserver::uncovered, [&](QWidget *p) { events << "uncovered " + nameOf(p); });
    QObject::connect(observer, &RouteObserver::didPushPage,
                     [&](QWidget *p, QWidget *prev) { events << "push " + nameOf(p) + " over " + nameOf(prev); });
    QObject::connect(observer, &RouteObserver::didRemovePage, [&](QWidget *p) { events << "removed " + nameOf(p); });
    auto *unnamed = new QWidget();
    unnamed->setObjectName("unnamed");
    auto *sheet = new QWidget();
    sheet->setObjectName("sheet");
    navigator.push(unnamed);
    navigator.push(sheet);
    navigator.pop();
    navigator.pushNamedAndRemoveUntil("/login");
    // A pop reports only that the page below is uncovered; the popped sheet gives no "removed"
    // entry. When the stack is replaced, the old page is reported as removed and not as covered
    // first.
    EXPECT_EQ(events, (QStringList{"push unnamed over -", "push sheet over unnamed", "covered unnamed",
                                   "uncovered unnamed", "push /login over unnamed", "removed unnamed"}));
}

// A page that is covered, or in a hidden window, spends no frames.
TEST_F(NavigatorTest, CoveredPagesTakeNoFrames) {
    auto *home = new QWidget();
    AnimationController spinner(1000, home);
    navigator.push(home, {"/", {}});
    navigator.show();
    spinner.repeat();
    navigator.pushNamed("/static");
    // The transition takes frames of its own, so counting starts once it is over. A spinner still
    // running would then add about 62 frames in the next second.
    time.advance(Navigator::kTransitionMs + 20);
    const auto frames = FrameScheduler::instance().frameCount();
    time.advance(1000);
    EXPECT_EQ(FrameScheduler::instance().frameCount(), frames);
    navigator.pop();
    time.advance(Navigator::kTransitionMs + 20);
    const auto afterPop = FrameScheduler::instance().frameCount();
    time.advance(100);
    EXPECT_GT(FrameScheduler::instance().frameCount(), afterPop);
}

// Replacing pages closes the dialogs they opened; replacing the whole stack
// (forced logout) closes the ownerless ones as well. Dialogs of pages that
// stay, or of widgets outside the navigator, stay open.
TEST(NavigatorDialogsTest, RemovedPagesTakeTheirDialogsAlong) {
    cv::test::FakeTime time;
    struct Opened {
        QString owner;
        bool done = false;
        QVariant result;
    };
    const struct {
        const char *name;
        std::function<void(Navigator &)> act;
        QStringList stillOpen;
    } cases[] = {
        {"pop", [](Navigator &n) { n.pop(); }, {"/", "titlebar", "none"}},
        {"replace top", [](Navigator &n) { n.replaceNamed("/other"); }, {"/", "titlebar", "none"}},
        {"remove until /",
         [](Navigator &n) {
             n.pushNamedAndRemoveUntil("/x", {}, [](const Route &r) { return r.settings.name == "/"; });
         },
         {"/", "titlebar", "none"}},
        {"replace whole stack", [](Navigator &n) { n.pushNamedAndRemoveUntil("/login"); }, {"titlebar"}},
    };
    // Each case builds its own window, with the navigator, a title bar and the dialog host as
    // siblings, so dialogs are not children of the pages that open them. They can be closed only
    // through the owner given in the options.
    for (const auto &c : cases) {
        QWidget window;
        window.resize(400, 300);
        auto *navigator = new Navigator(&window);
        navigator->setGeometry(window.rect());
        navigator->setRouteFactory([](const RouteSettings &s) { return labelled(s.name); });
        auto *titleBar = new QWidget(&window);
        auto *host = new ModalHost(&window);
        host->setGeometry(window.rect());
        window.show();
        navigator->pushNamed("/");
        navigator->pushNamed("/settings");
        // The owner is a widget inside the page, not the page itself, so the page has to be found
        // from one of its descendants.
        auto *settingsButton = new QWidget(navigator->currentPage());
        // Closing may delete a dialog, and QPointer turns null when that happens, so the list can
        // be walked after the action.
        std::vector<std::pair<QString, QPointer<QWidget>>> dialogs;
        auto open = [&](const QString &owner, const QWidget *ownerWidget) {
            auto *dialog = new QLabel(owner);
            ModalOptions options;
            options.owner = ownerWidget;
            host->show(dialog, options);
            dialogs.emplace_back(owner, dialog);
        };
        open("/", navigator->findChild<QWidget *>("/"));
        open("titlebar", titleBar);
        open("none", nullptr);
        open("/settings", settingsButton);
        c.act(*navigator);
        QStringList open_;
        // A dialog counts as open if it still exists and neither it nor its parent is hidden
        // within the window. Names are gathered in opening order, which is the order stillOpen
        // must use.
        for (auto &[owner, dialog] : dialogs)
            if (dialog && dialog->isVisibleTo(&window) && dialog->parentWidget()->isVisibleTo(&window)) open_ << owner;
        EXPECT_EQ(open_, c.stillOpen) << c.name;
        EXPECT_EQ(host->openCount(), c.stillOpen.size()) << c.name;
        time.advance(Navigator::kTransitionMs + 20);
    }
}

class ModalHostTest : public ::testing::Test {
protected:
    cv::test::FakeTime time;
    // Comes before the host and the field, which are created as its children and deleted by it.
    QWidget window;
    ModalHost *host = new ModalHost(&window);
    QLineEdit *pageField = new QLineEdit(&window);
    void SetUp() override {
        window.resize(500, 400);
        host->setGeometry(window.rect());
        window.show();
        QApplication::setActiveWindow(&window);
    }
};

TEST_F(ModalHostTest, ResultsForButtonsBarrierAndEscape) {
    struct Case {
        const char *name;
        ModalOptions options;
        std::function<void(ModalHost *, QWidget *)> act;
        bool expectClosed;
        QVariant expected;
    };
    const Case cases[] = {
        {"button", {}, [](ModalHost *h, QWidget *d) { h->close(d, true); }, true, QVariant(true)},
        {"barrier", {}, [](ModalHost *h, QWidget *) { h->tapBarrier(); }, true, QVariant()},
        {"barrier ignored",
         {QColor(0, 0, 0, 184), false},
         [](ModalHost *h, QWidget *) { h->tapBarrier(); },
         false,
         QVariant()},
        {"escape",
         {},
         [](ModalHost *, QWidget *d) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             // sendEvent() delivers the key before it returns, so the outcome can be checked at
             // once.
             QApplication::sendEvent(d, &esc);
         },
         true,
         QVariant()},
    };
    for (const auto &c : cases) {
        auto *dialog = new QLineEdit();
        // A value no case produces: a dismissed dialog yields an invalid QVariant, which must be
        // told apart from a result that was not written.
        QVariant result("unset");
        bool done = false;
        collect(host->show(dialog, c.options), &result, &done);
        EXPECT_EQ(host->openCount(), 1) << c.name;
        c.act(host, dialog);
        EXPECT_EQ(done, c.expectClosed) << c.name;
        if (c.expectClosed) {
            EXPECT_EQ(result, c.expected) << c.name;
        }
        // The ignored barrier tap leaves its dialog open. It is closed here while result and done
        // still exist, and the next case starts with an empty host.
        host->closeAll();
    }
}

TEST_F(ModalHostTest, FocusStaysInsideTheDialog) {
    auto *dialog = new QLineEdit();
    host->show(dialog);
    QApplication::processEvents();
    pageField->setFocus();
    // Events are processed before the check, which gives the host a chance to take back focus it
    // corrects only afterwards.
    QApplication::processEvents();
    EXPECT_FALSE(pageField->hasFocus());
    // The field is a sibling of the host, not inside it, so the lookup has to work from anywhere
    // in the window.
    EXPECT_EQ(ModalHost::of(pageField), host);
}

TEST(SnackbarHostTest, OneAtATimeAndActionBarsStay) {
    cv::test::FakeTime time;
    QWidget window;
    window.resize(600, 400);
    auto *host = new SnackbarHost(&window);
    host->show(new QLabel("first"));
    // std::nullopt stands for no time limit: the bar waits in the queue like the others, but once
    // shown it stays until dismissed, here for a full minute.
    host->show(new QLabel("with action"), std::nullopt);
    EXPECT_EQ(qobject_cast<QLabel *>(host->current())->text(), "first");
    EXPECT_EQ(host->queued(), 1);
    time.advance(SnackbarHost::kDisplayMs + 1);
    EXPECT_EQ(qobject_cast<QLabel *>(host->current())->text(), "with action");
    time.advance(60'000);
    ASSERT_NE(host->current(), nullptr);
    host->dismissCurrent();
    EXPECT_EQ(host->current(), nullptr);
}

TEST(AnimatedSwitcherTest, SameKeyKeepsTheChildNewKeyCrossFades) {
    cv::test::FakeTime time;
    AnimatedSwitcher switcher({});
    switcher.resize(200, 100);
    switcher.setChild("list", new QLabel("list"));
    EXPECT_EQ(switcher.currentOpacity(), 1.0); // the first child needs no fade
    QWidget *list = switcher.currentChild();
    // The key decides, not the widget: with the key unchanged the current child stays and the new
    // label is not shown.
    switcher.setChild("list", new QLabel("again"));
    EXPECT_EQ(switcher.currentChild(), list);
    switcher.setChild("empty", new QLabel("empty"));
    // Both children live while they cross-fade. The old one must be gone 340 ms later, or replaced
    // children would pile up.
    EXPECT_EQ(switcher.liveChildren(), 2);
    time.advance(140);
    EXPECT_GT(switcher.currentOpacity(), 0.4);
    EXPECT_LT(switcher.currentOpacity(), 1.0);
    time.advance(200);
    EXPECT_EQ(switcher.liveChildren(), 1);
    EXPECT_EQ(switcher.currentKey(), "empty");
}

TEST(ChangeCoalescerTest, ManyChangesOneSyncPerTurn) {
    int syncs = 0;
    QObject owner;
    ChangeCoalescer coalescer([&] { ++syncs; }, &owner);
    for (int i = 0; i < 5; ++i)
        coalescer.request();
    // request() only notes the change; the callback runs once control is back in the event loop.
    EXPECT_EQ(syncs, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(syncs, 1);
    // A request after a finished sync must schedule another, so the pending mark has to be cleared
    // each time.
    coalescer.request();
    QCoreApplication::processEvents();
    EXPECT_EQ(syncs, 2);
}
