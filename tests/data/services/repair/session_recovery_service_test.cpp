/*
 * Drives SessionRecoveryService against a fake live connection, a fake crypto port and a clock
 * moved by hand, covering both directions of session repair. Outgoing, a decryption failure
 * reported through the crypto hook becomes one request to the peer's device after a quiet wait.
 * Incoming, an order on the crypto queue makes the service drop the session the order names. Tests
 * usually connect, start the service, report failures or deliver orders, and advance the clock
 * before looking at what was sent or reset.
 */
#include <gtest/gtest.h>

#include <set>

#include "data/services/core/logger.h"
#include "data/services/repair/session_recovery_service.h"
#include "support/live/fake_live_ports.h"
#include "support/live/fake_stomp_client.h"
#include "support/task_runner.h"
#include "util/clock.h"
#include "util/deferred.h"

namespace cv {
namespace {

using test::FakeLiveDeviceIds;
using test::FakeLiveTokens;
using test::FakeStompClient;
using test::RecordingNavigator;
using test::runTask;

// Sessions by "<user>/<device>"; `gate`, when set, holds every hasSession.
class FakeCrypto : public SessionRepairCrypto {
public:
    void setSessionResetHook(ResetHook h) override {
        // The install is counted as well as stored, because the stored hook alone would not show
        // that it was installed a second time.
        hook = std::move(h);
        ++hookInstalls;
    }
    QCoro::Task<bool> hasSession(QString userUuid, QString deviceId) override {
        if (gate) {
            // The Deferred is copied out before waiting because a test may clear `gate` while this
            // coroutine is suspended. Awaiting the optional's own content would then leave it on a
            // destroyed object.
            Deferred<void> wait = *gate;
            co_await wait;
        }
        co_return sessions.count(userUuid + "/" + deviceId) != 0;
    }
    QCoro::Task<void> resetSession(QString userUuid, QString deviceId) override {
        // Recorded before the erase and without looking at `sessions`, so an order for a session
        // that does not exist still shows up here.
        resets.append(userUuid + "/" + deviceId);
        sessions.erase(userUuid + "/" + deviceId);
        co_return;
    }

    // What the encryption service does for an undecryptable message.
    void failFrom(const QString &userUuid, const QString &deviceId) {
        // Without an installed hook the failure goes nowhere, so the service must have been
        // started at least once.
        if (hook) hook(userUuid, deviceId);
    }

    ResetHook hook;
    int hookInstalls = 0;
    std::set<QString> sessions;
    QStringList resets;
    std::optional<Deferred<void>> gate;
};

class SessionRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manual clock goes in first, so that nothing built below can pick up the real one.
        clock = std::make_shared<ManualClock>();
        Clock::setInstance(clock);
        Logger::resetForTests();
        live = std::make_shared<WebSocketService>(std::make_shared<FakeLiveTokens>(QStringLiteral("token")),
                                                  std::make_shared<FakeLiveDeviceIds>(QStringLiteral("own-device")),
                                                  std::make_shared<RecordingNavigator>(), [this](StompClientOptions o) {
                                                      auto client = std::make_shared<FakeStompClient>(std::move(o));
                                                      // Each client the factory makes is kept, so that
                                                      // tests can reach the one the live service is using;
                                                      // client() takes the newest.
                                                      clients.push_back(client);
                                                      return client;
                                                  });
        crypto = std::make_shared<FakeCrypto>();
        service = std::make_unique<SessionRecoveryService>(
            live, crypto, std::make_shared<FakeLiveDeviceIds>(QStringLiteral("own-device")));
    }
    void TearDown() override {
        // The service goes before the live connection it was built on, and both go before the
        // manual clock is taken out.
        service.reset();
        live.reset();
        clients.clear();
        Clock::setInstance(nullptr);
    }

    void connect() {
        // This step must come first: it makes the live service build a client, and client() has
        // nothing to return until then. The next two steps carry that client through to an open
        // connection.
        runTask(live->connect());
        runTask(client().attempt());
        client().open();
    }
    // Needs at least one client, since back() on an empty vector is undefined. A test that starts
    // offline must not call this or requests() before connect().
    FakeStompClient &client() { return *clients.back(); }

    // Bodies of the reset requests in sending order, taken from the newest client only. Frames to
    // other destinations are left out.
    QStringList requests() const {
        QStringList out;
        for (const auto &sent : clients.back()->sent)
            if (sent.destination == "/app/crypto/session-reset") out.append(sent.body);
        return out;
    }
    // The expected body as exact text, so key order and spacing count in the comparison. The
    // two-argument arg() fills both places in one pass, so a value containing "%2" would not be
    // expanded again.
    static QString request(const QString &user, const QString &device) {
        return QStringLiteral(R"({"target_user_uuid":"%1","target_device_id":"%2","from_device_id":"own-device"})")
            .arg(user, device);
    }
    // Answers false when no subscription takes the frame, which is how a test sees that the
    // service has stopped listening.
    bool deliverOrder(const QByteArray &body) { return client().deliver("/user/queue/crypto", body); }

    std::shared_ptr<ManualClock> clock;
    std::vector<std::shared_ptr<FakeStompClient>> clients;
    std::shared_ptr<WebSocketService> live;
    std::shared_ptr<FakeCrypto> crypto;
    std::unique_ptr<SessionRecoveryService> service;
};

TEST_F(SessionRecoveryTest, ABurstOfFailuresFromOneDeviceSendsOneRequestFourSecondsAfterTheLast) {
    connect();
    service->start();
    for (int i = 0; i < 5; ++i) {
        crypto->failFrom("peer", "phone");
        clock->advance(750); // five failures within 3 s
    }
    // The failures came at 0, 750, 1500, 2250 and 3000 ms, and the clock now stands at 3750. This
    // step brings it to 6999, one millisecond short of 4 s after the last failure. A wait counted
    // from the first failure would already have ended at 4000.
    clock->advance(4000 - 750 - 1);
    EXPECT_TRUE(requests().isEmpty());
    clock->advance(1);
    EXPECT_EQ(requests(), QStringList{request("peer", "phone")});
    EXPECT_EQ(service->pendingRequestCount(), 0);
    EXPECT_TRUE(
        Logger::buffer().filter("DEBUG] SessionRecovery: requesting peer reset partner=peer device=phone").size() == 1);
    // A further minute without new failures must not bring a repeat.
    clock->advance(60'000);
    EXPECT_EQ(requests().size(), 1);
}

TEST_F(SessionRecoveryTest, EachDeviceOfAPeerGetsItsOwnRequest) {
    connect();
    service->start();
    crypto->failFrom("peer", "phone");
    crypto->failFrom("peer", "laptop");
    clock->advance(4000);
    QStringList sent = requests();
    // Both waits end at the same instant, so the sending order is not something to rely on.
    // Sorting puts "laptop" before "phone" whichever went first.
    sent.sort();
    EXPECT_EQ(sent, (QStringList{request("peer", "laptop"), request("peer", "phone")}));
}

TEST_F(SessionRecoveryTest, ASessionSetUpDuringTheWaitSendsNoRequest) {
    connect();
    service->start();
    crypto->failFrom("peer", "phone");
    clock->advance(2000);
    crypto->sessions.insert("peer/phone"); // the peer's new X3DH session arrived
    // The wait ends at 4000 ms and only then is the session looked up. A lookup at the time of the
    // failure would have found none and led to a request.
    clock->advance(2000);
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(SessionRecoveryTest, ARequestMadeOfflineWaitsForTheNextConnection) {
    service->start();
    crypto->failFrom("peer", "phone");
    clock->advance(4000);
    // The wait runs its course without a connection, and the finished request then sits in the
    // live service's send queue until a connection opens.
    EXPECT_EQ(live->pendingSendCount(), 1);
    connect();
    EXPECT_EQ(requests(), QStringList{request("peer", "phone")});
}

TEST_F(SessionRecoveryTest, ResetOrders) {
    struct Case {
        const char *name;
        QByteArray body;
        QStringList resets;
        // Set for text that is not a JSON object. An empty body, or an object with a missing or
        // mistyped field, is passed over without this error.
        bool decodeError;
    };
    const std::vector<Case> cases{
        {"for this device",
         R"({"type":"SESSION_RESET","target_device_id":"own-device","from_user_uuid":"peer","from_device_id":"phone"})",
         {"peer/phone"},
         false},
        {"for another device of this user",
         R"({"type":"SESSION_RESET","target_device_id":"other","from_user_uuid":"peer","from_device_id":"phone"})",
         {},
         false},
        {"without from_device_id",
         R"({"type":"SESSION_RESET","target_device_id":"own-device","from_user_uuid":"peer"})",
         {},
         false},
        {"only a type", R"({"type":"SESSION_RESET"})", {}, false},
        {"of another type",
         R"({"type":"HELLO","target_device_id":"own-device","from_user_uuid":"peer","from_device_id":"phone"})",
         {},
         false},
        {"with a number for a device",
         R"({"type":"SESSION_RESET","target_device_id":"own-device","from_user_uuid":"peer","from_device_id":7})",
         {},
         false},
        {"without a body", "", {}, false},
        {"that is not JSON", "{nope", {}, true},
        {"that is not an object", "[1,2]", {}, true},
    };
    connect();
    service->start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one started service, so log, resets and sessions are set afresh;
        // otherwise one case's decode error would be counted again in the next.
        Logger::resetForTests();
        crypto->resets.clear();
        crypto->sessions = {"peer/phone", "peer/laptop"};
        // A frame counts as delivered even when its content is ignored, so this proves the case
        // really reached the service.
        ASSERT_TRUE(deliverOrder(c.body));
        EXPECT_EQ(crypto->resets, c.resets);
        EXPECT_EQ(Logger::buffer().filter("ERROR] SessionRecovery: frame decode failed").size(), c.decodeError ? 1 : 0);
    }
    // Only the requester's device lost its session.
    EXPECT_EQ(crypto->sessions.count("peer/laptop"), 1u);
}

TEST_F(SessionRecoveryTest, AnOrderForThisDeviceIsLogged) {
    connect();
    service->start();
    deliverOrder(
        R"({"type":"SESSION_RESET","target_device_id":"own-device","from_user_uuid":"peer","from_device_id":"phone"})");
    EXPECT_EQ(
        Logger::buffer().filter("DEBUG] SessionRecovery: resetting session with peer/phone on peer request").size(), 1);
}

TEST_F(SessionRecoveryTest, StartTwiceSubscribesOnceButInstallsTheHookAgain) {
    connect();
    service->start();
    service->start();
    // The hook is installed on both calls, but the queue is subscribed only once, so a second
    // start cannot make each order arrive twice.
    EXPECT_EQ(crypto->hookInstalls, 2);
    EXPECT_EQ(client().subscribeCount("/user/queue/crypto"), 1);
}

TEST_F(SessionRecoveryTest, ResetDropsPendingRequestsAndOrdersUntilTheNextStart) {
    connect();
    service->start();
    crypto->failFrom("peer", "phone");
    clock->advance(1000);
    service->reset();
    EXPECT_FALSE(service->isStarted());
    // The wait had 3000 ms left when reset() ran. Ten seconds is well past that, so the silence
    // shows the request was dropped and not just late.
    clock->advance(10'000);
    EXPECT_TRUE(requests().isEmpty());
    const QByteArray order =
        R"({"type":"SESSION_RESET","target_device_id":"own-device","from_user_uuid":"peer","from_device_id":"phone"})";
    EXPECT_FALSE(deliverOrder(order)) << "still subscribed after reset";
    EXPECT_TRUE(crypto->resets.isEmpty());

    // The hook stays installed, and a later start listens again.
    ASSERT_TRUE(crypto->hook);
    service->start();
    EXPECT_TRUE(deliverOrder(order));
    EXPECT_EQ(crypto->resets, QStringList{"peer/phone"});
}

TEST_F(SessionRecoveryTest, AResetWhileARequestIsBeingDecidedDropsIt) {
    connect();
    service->start();
    Deferred<void> gate;
    // The fake holds a copy that shares its state with the local one, so resolving `gate` below
    // wakes the suspended lookup.
    crypto->gate = gate;
    crypto->failFrom("peer", "phone");
    clock->advance(4000); // the session check now waits
    service->reset();     // the account is switched meanwhile
    crypto->gate.reset();
    // The lookup resumes and finds no session, which would normally lead to a request. The reset
    // made in between has to stop it.
    gate.resolve();
    EXPECT_TRUE(requests().isEmpty());
}

} // namespace
} // namespace cv
