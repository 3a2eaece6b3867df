/*
 * Exercises SafeController through two small subclasses: Counter counts the runs of start(), and
 * Worker runs a coroutine that can outlast its controller. notifyListeners() only asks for a
 * delivery, which happens when the event loop turns or flushNotifications() is called. The tests
 * therefore request first, then pump or flush, then count what the listeners heard.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <stdexcept>

#include <qcoro/qcorotimer.h>

#include "ui/runtime/safe_controller.h"

namespace cv::chat {
namespace {

class Counter final : public SafeController {
public:
    // The constructor is private, so makeController needs this friendship to build the object.
    // Code that constructs a Counter directly does not compile and so cannot skip start().
    template <typename T, typename... Args> friend std::shared_ptr<T> cv::chat::makeController(Args &&...args);
    int started = 0;

private:
    Counter() = default;
    void start() override { ++started; }
};

void nextTurn() { QCoreApplication::processEvents(); }

class Worker final : public SafeController {
public:
    template <typename T, typename... Args> friend std::shared_ptr<T> cv::chat::makeController(Args &&...args);
    // Waits a moment, as a network answer would, then tells whether the
    // worker is still there.
    QCoro::Task<void> waitThenCheck(bool *stillThere) {
        // The token is taken before the wait, while the controller surely exists, and lives in the
        // coroutine's own frame. After the wait the object behind this may be gone, so the token
        // is what the check relies on.
        const LifetimeToken token = lifetimeToken();
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        *stillThere = stillLive(token);
    }

private:
    Worker() = default;
};

TEST(SafeController, NotifiesOncePerTurnAndNeverAfterDispose) {
    struct Case {
        const char *name;
        int callsPerTurn;
        int turns;
        bool disposeFirst;
        int heard;
    };
    // Calls within a turn collapse into one delivery: 20 calls in each of 3 turns make 60 calls
    // but are heard 3 times.
    const Case cases[] = {
        {"one call, one turn", 1, 1, false, 1},
        {"a burst in one turn", 50, 1, false, 1},
        {"a burst in each of three turns", 20, 3, false, 3},
        {"after dispose", 5, 2, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = makeController<Counter>();
        EXPECT_EQ(controller->started, 1) << "started once, after construction";
        int heard = 0;
        controller->addListener([&heard] { ++heard; });
        // Disposing after the listener was added shows that dispose silences listeners already
        // registered.
        if (c.disposeFirst) controller->dispose();
        for (int turn = 0; turn < c.turns; ++turn) {
            for (int i = 0; i < c.callsPerTurn; ++i)
                controller->notifyListeners();
            // The turn index equals the deliveries so far: in the third turn (index 2), 20 new
            // calls leave heard at 2 until the events are processed.
            EXPECT_EQ(heard, c.disposeFirst ? 0 : turn) << "nothing until the next turn";
            nextTurn();
        }
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(controller->deliveredNotifications(), quint64(c.heard));
    }
}

TEST(SafeController, APendingNotificationOfADestroyedControllerIsDropped) {
    int heard = 0;
    {
        // Leaving this scope drops the last reference while a delivery is still pending. The
        // counter lives outside it, so a late call would be counted.
        auto controller = makeController<Counter>();
        controller->addListener([&heard] { ++heard; });
        controller->notifyListeners();
    }
    nextTurn();
    EXPECT_EQ(heard, 0);
}

TEST(SafeController, AListenerRemovedDuringADeliveryIsNotCalled) {
    auto controller = makeController<Counter>();
    int second = 0;
    SafeController::ListenerId secondId = 0;
    // secondId is captured by reference because the second listener does not exist yet; its id is
    // read during the delivery, when it has been set. The test relies on listeners running in the
    // order they were added.
    controller->addListener([&] { controller->removeListener(secondId); });
    secondId = controller->addListener([&second] { ++second; });
    controller->notifyListeners();
    controller->flushNotifications();
    EXPECT_EQ(second, 0);
}

TEST(SafeController, AFailingListenerNeitherEscapesNorSilencesTheOthers) {
    struct Case {
        const char *name;
        std::function<void()> fail;
    };
    // An int is not a std::exception, so a handler for that type alone would let the second case
    // escape.
    const Case cases[] = {
        {"a standard exception", [] { throw std::runtime_error("broken screen"); }},
        {"anything else thrown", [] { throw 42; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = makeController<Counter>();
        int after = 0;
        controller->addListener(c.fail);
        controller->addListener([&after] { ++after; });
        controller->notifyListeners();
        EXPECT_NO_THROW(controller->flushNotifications());
        EXPECT_EQ(after, 1);
    }
}

// Work that resumes after its controller was disposed or destroyed sees it
// gone, and finding that out must not touch the controller (ASan and UBSan
// report a call on a destroyed controller).
TEST(SafeController, WorkResumingAfterDisposeOrDestructionSeesItGone) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "disposed");
        auto worker = makeController<Worker>();
        bool stillThere = true;
        // The coroutine runs at once up to its first wait, so it holds its token before the
        // controller is disposed or destroyed below.
        QCoro::Task<void> task = worker->waitThenCheck(&stillThere);
        if (destroy)
            worker.reset();
        else
            worker->dispose();
        QElapsedTimer elapsed;
        elapsed.start();
        // The timer that resumes the task needs a running event loop; the limit of 2000 ms turns a
        // task that never resumes into a failure, not a hang.
        while (!task.isReady() && elapsed.elapsed() < 2000)
            QCoreApplication::processEvents();
        ASSERT_TRUE(task.isReady());
        EXPECT_FALSE(stillThere);
    }
}

} // namespace
} // namespace cv::chat
