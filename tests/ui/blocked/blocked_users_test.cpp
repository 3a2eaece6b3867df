// The blocked users screen: a list that could not be read never reads as
// "no one blocked", and unblocking tells its outcome.

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "support/fake_time.h"
#include "ui/blocked/blocked_users_controller.h"
#include "ui/blocked/blocked_users_screen.h"
#include "util/async.h"
#include "util/deferred.h"

namespace cv::ui {
namespace {

using Listing = std::optional<QList<BlockedUser>>;

// Takes the deferred by value, so a waiting request holds its own copy and is not disturbed when
// the vector in FakeBlocks grows and moves its elements.
QCoro::Task<Listing> awaitList(Deferred<Listing> answer) { co_return co_await answer; }
QCoro::Task<bool> awaitUnblock(Deferred<bool> answer) { co_return co_await answer; }

BlockedUser blocked(const QString &id, const QString &nickname, std::optional<QString> gender = std::nullopt) {
    BlockedUser user;
    user.identityUuid = id;
    user.nickname = nickname;
    user.gender = std::move(gender);
    return user;
}

// Each request appends its own open deferred, so back() is the answer to the latest one and
// earlier requests can stay pending beside it. The ports capture this object, which therefore has
// to outlive the controller or screen using them.
struct FakeBlocks {
    std::vector<Deferred<Listing>> lists;
    std::vector<Deferred<bool>> unblocks;
    QStringList unblocked;
    QStringList notices;

    BlockedUsersPorts ports() {
        BlockedUsersPorts ports;
        ports.fetch = [this] {
            lists.emplace_back();
            return awaitList(lists.back());
        };
        ports.unblock = [this](QString id) {
            // Noted before the answer is given, so `unblocked` lists the requests sent and not the
            // ones that succeeded.
            unblocked << id;
            unblocks.emplace_back();
            return awaitUnblock(unblocks.back());
        };
        return ports;
    }
    // The first fetch has been made by the time this returns, so a test can settle lists.back()
    // straight away. Notices are kept by text only; the handler's second argument is ignored.
    std::shared_ptr<BlockedUsersController> open() {
        auto controller = chat::makeController<BlockedUsersController>(ports());
        controller->setNoticeHandler([this](QString message, bool) { notices << message; });
        return controller;
    }
};

TEST(BlockedUsersLoad, AFailedListIsAnErrorNeverAnEmptyList) {
    // The two ways a listing can fail: an answer without a list, and an exception. Both must end
    // in the same failed state.
    const std::vector<std::function<void(Deferred<Listing> &)>> failures = {
        [](Deferred<Listing> &d) { d.resolve(std::nullopt); },
        [](Deferred<Listing> &d) { d.reject(std::make_exception_ptr(std::runtime_error("offline"))); },
    };
    for (const auto &fail : failures) {
        FakeBlocks server;
        auto controller = server.open();
        fail(server.lists.back());
        EXPECT_EQ(controller->load(), BlockedUsersController::Load::failed);
        // Sends a second fetch with a new deferred, so back() below is no longer the one that
        // failed.
        controller->retry();
        // A list that was read and is empty counts as ready. This is the state a failure must not
        // be mistaken for.
        server.lists.back().resolve(QList<BlockedUser>{});
        EXPECT_EQ(controller->load(), BlockedUsersController::Load::ready);
        EXPECT_TRUE(controller->users().isEmpty());
        controller->dispose();
    }
}

TEST(BlockedUsersUnblock, OnceAtATimeAndEveryOutcomeIsTold) {
    FakeBlocks server;
    auto controller = server.open();
    server.lists.back().resolve(QList<BlockedUser>{blocked("a", "Ada"), blocked("b", "Bo")});
    startDetached(controller->unblock(blocked("a", "Ada")), QStringLiteral("unblock"));
    // The first request is still unanswered, so this one is dropped and `unblocked` keeps a single
    // entry.
    startDetached(controller->unblock(blocked("a", "Ada")), QStringLiteral("unblock again"));
    EXPECT_EQ(server.unblocked, QStringList{QStringLiteral("a")});
    EXPECT_TRUE(controller->isUnblocking(QStringLiteral("a")));
    // A refusal clears the pending mark, keeps both users in the list and produces a notice with
    // the nickname.
    server.unblocks.back().resolve(false);
    EXPECT_FALSE(controller->isUnblocking(QStringLiteral("a")));
    EXPECT_EQ(controller->users().size(), 2);
    EXPECT_EQ(server.notices, QStringList{QStringLiteral("Could not unblock Ada.")});

    // Allowed again now that the first attempt has ended. It adds a second deferred, which the
    // next line settles.
    startDetached(controller->unblock(blocked("a", "Ada")), QStringLiteral("unblock"));
    server.unblocks.back().resolve(true);
    // Ada leaves the list without another listing being answered, so the controller removes the
    // entry itself once the server agrees.
    ASSERT_EQ(controller->users().size(), 1);
    EXPECT_EQ(controller->users().front().nickname, QStringLiteral("Bo"));
    EXPECT_EQ(server.notices.last(), QStringLiteral("Ada unblocked."));
    controller->dispose();
}

TEST(BlockedUsersScreenWidget, CountEmptyAndFailedStates) {
    cv::test::FakeTime time;
    FakeBlocks server;
    // The screen is given the ports directly and not a controller from open(), so nothing is
    // written to server.notices in this test. Being declared after `server`, it is also destroyed
    // before it.
    BlockedUsersScreen screen(QColor(Qt::cyan), server.ports());
    screen.resize(1280, 720);
    screen.show();
    EXPECT_EQ(screen.bodyKey(), QStringLiteral("loading"));
    server.lists.back().resolve(std::nullopt);
    // The body follows the controller through its notifications, so they are flushed before the
    // widget is read.
    screen.controller().flushNotifications();
    EXPECT_EQ(screen.bodyKey(), QStringLiteral("failed"));
    // After a failure the number of blocked users is unknown, so no count may be shown.
    EXPECT_FALSE(screen.showsBadge());

    screen.controller().retry();
    server.lists.back().resolve(QList<BlockedUser>{blocked("a", "Ada", QStringLiteral("W"))});
    screen.controller().flushNotifications();
    EXPECT_EQ(screen.bodyKey(), QStringLiteral("content"));
    EXPECT_TRUE(screen.showsBadge());
    EXPECT_EQ(screen.badgeText(), QStringLiteral("1"));
    ASSERT_EQ(screen.tiles().size(), 1);
    BlockedUserTile *tile = screen.tiles().front();
    // Unblocking is hit by position: the tile reports the rectangle, and the click goes to its
    // centre within the tile.
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->unblockRect().center());
    EXPECT_EQ(server.unblocked, QStringList{QStringLiteral("a")});
    server.unblocks.back().resolve(true);
    screen.controller().flushNotifications();
    // Removing the last user leads to the empty state, which is separate from "failed", and the
    // badge goes instead of showing 0.
    EXPECT_EQ(screen.bodyKey(), QStringLiteral("empty"));
    EXPECT_FALSE(screen.showsBadge());
}

} // namespace
} // namespace cv::ui
