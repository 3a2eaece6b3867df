#include <gtest/gtest.h>

#include "config/app_config.h"
#include "data/services/presence/presence_service.h"
#include "support/e2e/app_instance.h"

namespace cv {
namespace {

using e2e::finish;
using e2e::waitFor;

// What one listener of a presence stream has seen.
struct Seen {
    explicit Seen(const std::shared_ptr<PresenceStream> &stream) {
        QObject::connect(stream.get(), &PresenceStream::changed,
                         [states = states](const PresenceStatus &status) { states->append(status); });
    }
    int count() const { return int(states->size()); }
    const PresenceStatus &last() const { return states->last(); }
    QList<bool> onlineFlags() const {
        QList<bool> flags;
        for (const auto &status : *states)
            flags << status.online;
        return flags;
    }
    std::shared_ptr<QList<PresenceStatus>> states = std::make_shared<QList<PresenceStatus>>();
};

class PresenceAgainstLocalBackend : public e2e::AppE2eTest {
protected:
    void SetUp() override {
        e2e::AppE2eTest::SetUp();
        if (HasFatalFailure()) return;
        ada = app->addAccount("ada@example.test");
        expectKeysSettled(ada);
        bea = std::make_unique<e2e::Peer>(*server, "bea");
        bea->createIdentity("Bea", e2e::writePhoto(files(), "bea.png", Qt::blue));
        beaCreatedMs = clock->nowMs();
        // Past the backend's window for recent requests, Bea counts as offline
        // until her live connection opens.
        clock->advance(2 * 60'000);
    }
    void TearDown() override {
        bea.reset();
        e2e::AppE2eTest::TearDown();
    }

    QString ada;
    std::unique_ptr<e2e::Peer> bea;
    qint64 beaCreatedMs = 0;
};

TEST_F(PresenceAgainstLocalBackend, OnlineShowsAtOnceAndOfflineOnlyAfterTheDelay) {
    auto presence = app->get<PresenceService>();
    auto live = app->get<WebSocketService>();
    // The REST answers, by identity id and by account uuid.
    for (const auto &status : {finish(presence->fetch(bea->identityId())), finish(presence->fetchUser(bea->uuid))}) {
        ASSERT_TRUE(status.has_value());
        EXPECT_FALSE(status->online);
        EXPECT_EQ(status->lastSeen, DateTime::fromMs(beaCreatedMs, true)) << "her last request";
    }

    // Ada watches Bea both ways: as a chat partner (identity id) and as a
    // match (account uuid). Each stream gets a listener; a second listener on
    // each topic tells when Ada's connection has handed a frame over.
    const QStringList topics = {AppConfig::wsPresence(bea->identityId()), AppConfig::wsPresence(bea->uuid)};
    const Seen byIdentity(presence->watch(bea->identityId()));
    const Seen byAccount(presence->watchUser(bea->uuid));
    e2e::FrameRecorder identityTopic(*live, topics[0]);
    e2e::FrameRecorder accountTopic(*live, topics[1]);
    const QList<const Seen *> streams = {&byIdentity, &byAccount};
    auto framesSeen = [&](int count) {
        return waitFor([&] { return identityTopic.frames().size() == count && accountTopic.frames().size() == count; });
    };
    ASSERT_EQ(e2e::accountBehind(*server, *live, {ada}), ada) << "Ada's subscriptions are not at the broker";

    // The watch's own REST answer comes first: offline, so it waits the delay.
    // The clock moves on until it has arrived and passed.
    for (int step = 0; step < 5 && (byIdentity.count() == 0 || byAccount.count() == 0); ++step) {
        clock->advance(PresenceService::kOfflineDelayMs);
        waitFor([&] { return byIdentity.count() == 1 && byAccount.count() == 1; }, 2000);
    }
    for (const Seen *seen : streams) {
        ASSERT_EQ(seen->count(), 1);
        EXPECT_FALSE(seen->last().online);
        EXPECT_EQ(seen->last().lastSeen, DateTime::fromMs(beaCreatedMs, true));
    }

    // Bea's live connection opens: online at once.
    bea->connectLive();
    ASSERT_TRUE(waitFor([&] { return byIdentity.count() == 2 && byAccount.count() == 2; }));
    for (const Seen *seen : streams) {
        EXPECT_TRUE(seen->last().online);
        EXPECT_TRUE(seen->last().lastSeen.has_value());
    }

    // It closes: offline reaches the listeners only after the delay, with the
    // time the connection ended.
    const qint64 closedMs = clock->nowMs();
    bea->disconnectLive();
    ASSERT_TRUE(framesSeen(2));
    clock->advance(PresenceService::kOfflineDelayMs - 1);
    EXPECT_EQ(byIdentity.count(), 2);
    EXPECT_EQ(byAccount.count(), 2);
    clock->advance(1);
    for (const Seen *seen : streams) {
        ASSERT_EQ(seen->count(), 3);
        EXPECT_FALSE(seen->last().online);
        EXPECT_EQ(seen->last().lastSeen, DateTime::fromMs(closedMs, true));
    }

    // Back, gone for 3 s, back again: the short absence never shows.
    bea->connectLive();
    ASSERT_TRUE(framesSeen(3));
    bea->disconnectLive();
    ASSERT_TRUE(framesSeen(4));
    clock->advance(3000);
    bea->connectLive();
    ASSERT_TRUE(framesSeen(5));
    clock->advance(2 * PresenceService::kOfflineDelayMs);
    for (const Seen *seen : streams)
        EXPECT_EQ(seen->onlineFlags(), (QList<bool>{false, true, false, true, true}));
}

} // namespace
} // namespace cv
