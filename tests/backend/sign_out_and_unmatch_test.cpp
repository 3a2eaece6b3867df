// What ends a user's reach: a revoked device is signed out for good, and an
// identity or account that goes ends its matches for both sides.

#include "live_fixture.h"

using namespace cv::backend;
using namespace cv::backend::test;

namespace {

const QString kSafespace = QStringLiteral("/user/queue/safespace");
const QString kMessages = QStringLiteral("/user/queue/messages");

class SignOutAndUnmatchTest : public LiveFixture {};

TEST_F(SignOutAndUnmatchTest, ARevokedDeviceIsSignedOutAndReadsNothingNew) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    // A second sign-in with ada's address adds another device to the same account. The assertion
    // below secures this premise, without which revoking the laptop from ada's session would prove
    // nothing.
    Session laptop = signIn(QStringLiteral("ada@example.test"));
    ASSERT_EQ(laptop.accountUuid, ada.uuid());
    // The live connection has to exist before the revocation, because the test watches it receive
    // the ERROR frame and then close.
    auto laptopLive = client(laptop);
    laptopLive->subscribe(kMessages);
    // The token works at this point, so the 401 further down can be put down to the revocation.
    ASSERT_EQ(get(QStringLiteral("/api/v1/profile"), &laptop).status, 200);

    ASSERT_EQ(del(QStringLiteral("/api/v1/devices/") + laptop.deviceId, &ada.session).status, 204);
    const auto error = laptopLive->waitFor("ERROR");
    ASSERT_TRUE(error) << "its live connection is closed";
    EXPECT_EQ(error->headerOr("message"), "Device revoked");
    EXPECT_TRUE(laptopLive->waitClosed());

    // Its token, its refresh token and a new connection are refused; no
    // request brings its record back.
    EXPECT_EQ(get(QStringLiteral("/api/v1/profile"), &laptop).status, 401);
    EXPECT_EQ(
        sendJson("POST", QStringLiteral("/api/v1/auth/refresh"), {{"refresh_token", str(laptop.refreshToken)}}).status,
        401);
    // The socket itself still opens; the refusal comes as the answer to the STOMP connect, which
    // carries the revoked token and device id.
    LiveClient again(wsUrl());
    ASSERT_TRUE(again.open());
    const StompMessage refused = again.connectWith(
        {{"Authorization", "Bearer " + laptop.accessToken.toUtf8()}, {"X-Device-Id", laptop.deviceId.toUtf8()}});
    EXPECT_EQ(refused.command, "ERROR");
    EXPECT_EQ(refused.headerOr("message"), "Session ended");
    const Json devices = get(QStringLiteral("/api/v1/devices"), &ada.session).json();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]["device_id"], str(ada.session.deviceId));

    // The other device stays signed in and renews its session.
    EXPECT_EQ(
        sendJson("POST", QStringLiteral("/api/v1/auth/refresh"), {{"refresh_token", str(ada.session.refreshToken)}})
            .status,
        200);
    // Signing in again on the revoked machine links it anew.
    Session relinked = signIn(QStringLiteral("ada@example.test"));
    // Fresh tokens are combined with the old device id. The 200 shows that the id itself is not
    // barred for good, only the session that was revoked with it.
    relinked.deviceId = laptop.deviceId;
    EXPECT_EQ(get(QStringLiteral("/api/v1/profile"), &relinked).status, 200);
}

TEST_F(SignOutAndUnmatchTest, AnIdentityOrAccountThatGoesUnmatchesItsPartner) {
    // The three ways differ in who acts and in what remains of ada. Only a deleted account ends
    // her live session, which accountGone records.
    enum class End { deleteAccount, deleteIdentity, moderation };
    struct Case {
        const char *name;
        End end;
        bool accountGone;
    } cases[] = {
        {"account deleted", End::deleteAccount, true},
        {"identity deleted", End::deleteIdentity, false},
        {"identity removed by moderation", End::moderation, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart({});
        User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
        User bob = makeUser(QStringLiteral("bob"), QStringLiteral("M"));
        pair(ada, bob);
        auto adaLive = client(ada.session);
        auto bobLive = client(bob.session);
        // Both sides subscribe before any like is sent, so that the frames about the match have a
        // subscription to arrive on.
        for (LiveClient *live : {adaLive.get(), bobLive.get()})
            live->subscribe(kSafespace);
        // It takes a like from each side to make a match. They travel over the live connections,
        // addressed by identity id, whereas the UNMATCH frames below name account uuids.
        adaLive->send(QStringLiteral("/app/chat/") + bob.id(), {{"type", "LIKE"}, {"content", "LIKE"}});
        bobLive->send(QStringLiteral("/app/chat/") + ada.id(), {{"type", "LIKE"}, {"content", "LIKE"}});
        ASSERT_EQ(get(QStringLiteral("/api/v1/safespace/matches"), &bob.session).json().size(), 1u);
        // Reads each queue up to and including MATCH_CREATED. Without this the checks below, which
        // take the very next frame, would meet leftovers of the match instead of UNMATCH. The
        // inner loop also ends when no frame comes.
        for (LiveClient *live : {adaLive.get(), bobLive.get()})
            while (auto frame = live->next(kSafespace))
                if ((*frame)["type"] == "MATCH_CREATED") break;

        if (c.end == End::deleteAccount)
            EXPECT_EQ(del(QStringLiteral("/api/v1/users/me"), &ada.session).status, 204);
        else if (c.end == End::deleteIdentity)
            EXPECT_EQ(del(QStringLiteral("/api/v1/identity"), &ada.session).status, 204);
        else
            EXPECT_TRUE(server->removeIdentityByModeration(ada.uuid()));
        // Each side is told the other's uuid: bob's frame names ada and, further down, ada's names
        // bob.
        EXPECT_EQ(bobLive->next(kSafespace), Json({{"type", "UNMATCH"}, {"partner_id", str(ada.uuid())}}));
        EXPECT_EQ(get(QStringLiteral("/api/v1/safespace/matches"), &bob.session).json(), Json::array());
        EXPECT_EQ(get(QStringLiteral("/api/v1/safespace/messages/") + ada.uuid(), &bob.session).status, 404);
        // With the account gone ada's connection closes, so no frame is expected on it. If only
        // the identity went, she stays connected and gets an UNMATCH of her own.
        if (c.accountGone) {
            EXPECT_TRUE(adaLive->waitClosed()) << "the deleted account's live session is closed";
        } else {
            EXPECT_EQ(adaLive->next(kSafespace), Json({{"type", "UNMATCH"}, {"partner_id", str(bob.uuid())}}));
            EXPECT_FALSE(adaLive->isClosed());
        }
    }
}

} // namespace
