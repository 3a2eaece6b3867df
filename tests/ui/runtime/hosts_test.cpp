#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include "fake_time.h"
#include "support/task_runner.h"
#include "ui/runtime/animated_switcher.h"
#include "ui/runtime/change_coalescer.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/navigator.h"
#include "ui/runtime/snackbar_host.h"

using namespace cv::ui;

namespace {
QCoro::Task<void> collect(QCoro::Task<QVariant> task, QVariant *out, bool *done) {
    *out = co_await task;
    *done = true;
}

QWidget *labelled(const QString &name) {
    auto *page = new QLabel(name);
    page->setObjectName(name);
    return page;
}
} // namespace

class NavigatorTest : public ::testing::Test {
protected:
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
    navigator.replaceNamed("/b", {}, QVariant("gone"));
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/", "/b"}));
    EXPECT_TRUE(done);
    EXPECT_EQ(result.toString(), "gone");
}

TEST_F(NavigatorTest, FadeThroughShowsTheLivePageOnlyAfterTheTransition) {
    navigator.pushNamed("/");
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

class ModalHostTest : public ::testing::Test {
protected:
    cv::test::FakeTime time;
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
             QApplication::sendEvent(d, &esc);
         },
         true,
         QVariant()},
    };
    for (const auto &c : cases) {
        auto *dialog = new QLineEdit();
        QVariant result("unset");
        bool done = false;
        collect(host->show(dialog, c.options), &result, &done);
        EXPECT_EQ(host->openCount(), 1) << c.name;
        c.act(host, dialog);
        EXPECT_EQ(done, c.expectClosed) << c.name;
        if (c.expectClosed) {
            EXPECT_EQ(result, c.expected) << c.name;
        }
        host->closeAll();
    }
}

TEST_F(ModalHostTest, FocusStaysInsideTheDialog) {
    auto *dialog = new QLineEdit();
    host->show(dialog);
    QApplication::processEvents();
    pageField->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(pageField->hasFocus());
    EXPECT_EQ(ModalHost::of(pageField), host);
}

TEST(SnackbarHostTest, OneAtATimeAndActionBarsStay) {
    cv::test::FakeTime time;
    QWidget window;
    window.resize(600, 400);
    auto *host = new SnackbarHost(&window);
    host->show(new QLabel("first"));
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
    switcher.setChild("list", new QLabel("again"));
    EXPECT_EQ(switcher.currentChild(), list);
    switcher.setChild("empty", new QLabel("empty"));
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
    EXPECT_EQ(syncs, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(syncs, 1);
    coalescer.request();
    QCoreApplication::processEvents();
    EXPECT_EQ(syncs, 2);
}
