#include "support/e2e/local_backend_test.h"

#include "config/app_config.h"
#include "data/services/identity/identity_service.h"

namespace cv::e2e {

namespace {
const char *const kClientSettings[] = {"CORVANTIS_GOOGLE_AUTH_URL", "CORVANTIS_GOOGLE_TOKEN_URL",
                                       "CORVANTIS_GOOGLE_DRIVE_URL", "CORVANTIS_GOOGLE_CLIENT_ID"};
}

void LocalBackendTest::SetUp() {
    ASSERT_TRUE(_files.isValid());
    backend::BackendOptions options;
    if (_time == Time::manual) {
        clock = std::make_shared<ManualClock>(QDateTime::currentMSecsSinceEpoch());
        Clock::setInstance(clock);
        options.clock = [clock = clock] { return clock->nowMs(); };
        // The client's heart-beats run on the manual clock; the broker must
        // not expect them in real time.
        options.stompHeartbeatMs = 0;
    }
    server = std::make_unique<backend::BackendServer>(options);
    QString error;
    ASSERT_TRUE(server->start(&error)) << error.toStdString();

    AppConfig::setHost(QStringLiteral("127.0.0.1:%1").arg(server->port()));
    qputenv("CORVANTIS_GOOGLE_AUTH_URL", (server->baseUrl() + "/oauth/authorize").toUtf8());
    qputenv("CORVANTIS_GOOGLE_TOKEN_URL", (server->baseUrl() + "/oauth/token").toUtf8());
    qputenv("CORVANTIS_GOOGLE_DRIVE_URL", server->baseUrl().toUtf8());
    qputenv("CORVANTIS_GOOGLE_CLIENT_ID", "corvantis-e2e");
}

void LocalBackendTest::TearDown() {
    // Let the closing sockets reach the broker before it goes.
    if (server) waitFor([&] { return server->broker().sessionCount() == 0; }, 5000);
    server.reset();
    for (const char *name : kClientSettings)
        qunsetenv(name);
    if (clock) Clock::setInstance(nullptr);
}

int LocalBackendTest::liveSessionsOf(const QString &accountUuid) const {
    return server->context().liveSessions.value(accountUuid, 0);
}

bool LocalBackendTest::backendHasDevice(const QString &accountUuid, const QString &deviceId) const {
    return server->state().devices.contains(backend::BackendState::deviceKey(accountUuid, deviceId));
}

std::pair<Identity, Identity> LocalBackendTest::pairInRoulette(IdentityService &first, IdentityService &second) {
    // The first waits in the pool, the second finds it, the first then finds
    // the second: both sides know the pairing.
    EXPECT_FALSE(finish(first.findRouletteMatch()).has_value());
    const auto firstSeenBySecond = finish(second.findRouletteMatch());
    const auto secondSeenByFirst = finish(first.findRouletteMatch());
    if (!firstSeenBySecond || !secondSeenByFirst) throw std::runtime_error("the roulette did not pair the two");
    return {*secondSeenByFirst, *firstSeenBySecond};
}

} // namespace cv::e2e
