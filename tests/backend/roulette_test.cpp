// Roulette pairing of polling identities within filters and blocks, presence,
// likes, and the chat list and history that follow a pairing.

#include "backend_fixture.h"

#include "core/api.h"

using namespace cv::backend;
using namespace cv::backend::test;

namespace {

class RouletteTest : public BackendFixture {
protected:
    struct User {
        Session session;
        Json identity;
        // This is the identity's id, which is not the account's: the match endpoint returns it as
        // id and the account's uuid separately as user_uuid.
        std::string id() const { return identity["id"].get<std::string>(); }
    };
    User makeUser(const QString &name, const QString &gender, const QStringList &zemis = {QStringLiteral("talk")}) {
        User user;
        user.session = signIn(name + QStringLiteral("@example.test"));
        user.identity = createIdentity(user.session, name, gender, zemis);
        return user;
    }
    // A poll both asks and acts: 200 carries the partner's identity, while 204 leaves the caller
    // waiting for somebody else's poll. The order of polls in a test therefore decides who is
    // handed whom.
    Reply poll(const User &user) { return get(QStringLiteral("/api/v1/roulette/match"), &user.session); }
    // The ASSERT leaves only this helper when it fails. The calling test runs on, with the failure
    // recorded.
    void setFilters(const User &user, const Json &filters) {
        ASSERT_EQ(sendJson("PUT", QStringLiteral("/api/v1/preferences"), filters, &user.session).status, 200);
    }
};

TEST_F(RouletteTest, TwoPollingIdentitiesArePairedWithEachOther) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    User bob = makeUser(QStringLiteral("bob"), QStringLiteral("M"));
    // Nobody is waiting yet, so ada gets 204 and becomes the waiter whom bob's poll finds.
    EXPECT_EQ(poll(ada).status, 204);
    Reply bobSees = poll(bob);
    ASSERT_EQ(bobSees.status, 200);
    EXPECT_EQ(bobSees.json()["id"], ada.id());
    EXPECT_EQ(bobSees.json()["user_uuid"], str(ada.session.accountUuid));
    // The pairing was made by bob's poll; ada learns of it only when she polls again, and that
    // poll uses it up.
    Reply adaSees = poll(ada);
    ASSERT_EQ(adaSees.status, 200);
    EXPECT_EQ(adaSees.json()["id"], bob.id());
    // The spin is over: both wait again.
    EXPECT_EQ(poll(ada).status, 204);
}

TEST_F(RouletteTest, FiltersBlocksAndStaleWaitersPreventAPairing) {
    // Each case gives one reason why bob's poll must not find the waiting ada. Both filters are
    // hers, not his, so they must hold for the waiter too: she asks for W while bob is M, or for
    // gaming while makeUser gave him only talk.
    struct Case {
        const char *name;
        Json adaFilters;
        bool adaBlocksBob;
        qint64 pause;
    } cases[] = {
        {"gender filter", {{"filter_gender", "W"}}, false, 0},
        {"zemi filter", {{"filter_zemis", {"gaming"}}}, false, 0},
        {"blocked", Json::object(), true, 0},
        {"waiter stopped polling", Json::object(), false, 11'000},
    };
    for (const Case &c : cases) {
        // The cases use the same two names, so each begins with a restart to keep blocks, filters
        // and waiters of the case before out of it.
        restart({});
        User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
        User bob = makeUser(QStringLiteral("bob"), QStringLiteral("M"));
        setFilters(ada, c.adaFilters);
        if (c.adaBlocksBob) {
            ASSERT_EQ(send("POST", QStringLiteral("/api/v1/users/%1/block").arg(qstr(bob.id())), {},
                           authHeaders(&ada.session))
                          .status,
                      204);
        }
        EXPECT_EQ(poll(ada).status, 204) << c.name;
        // The clock moves only here. With a pause of 11,000 ms ada's last poll is 11 seconds old
        // when bob searches, which is too old for her to count as waiting.
        nowMs += c.pause;
        EXPECT_EQ(poll(bob).status, 204) << c.name << ": bob is not paired with ada";
        // After the pause this check would not hold: bob has just polled and waits, no filter or
        // block stands between them, and ada's fresh poll could rightly be given him. In the other
        // cases the obstacle works in both directions, so she gets 204 as well.
        if (c.pause == 0) {
            EXPECT_EQ(poll(ada).status, 204) << c.name;
        }
    }
}

TEST_F(RouletteTest, ALatePollOfAWaiterNamesNoPartnerWhoMovedOn) {
    // In every case bob has been handed ada, but she has not yet heard of it. What varies is
    // whether that pending pairing is still good when she asks: 3,000 ms away keeps it, 11,000 ms
    // loses it, and so does a partner who has searched again.
    struct Case {
        const char *name;
        qint64 waiterAwayMs;     // before the waiter polls again
        bool partnerSpinsAgain;  // the partner searches anew meanwhile
        bool waiterMeetsPartner; // the waiter's late poll names the partner
    } cases[] = {
        {"back in time", 3'000, false, true},
        {"back after it would have left the pool", 11'000, false, false},
        {"partner paired with someone else", 3'000, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart({});
        User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
        User bob = makeUser(QStringLiteral("bob"), QStringLiteral("M"));
        User cyd = makeUser(QStringLiteral("cyd"), QStringLiteral("D"));
        EXPECT_EQ(poll(ada).status, 204);
        ASSERT_EQ(poll(bob).json()["id"], ada.id()) << "bob is handed ada at once";
        // Cyd has to poll first so that bob's next poll finds a waiter. Her 204 also shows that
        // neither ada nor bob is still in the pool after being paired.
        if (c.partnerSpinsAgain) {
            EXPECT_EQ(poll(cyd).status, 204);
            ASSERT_EQ(poll(bob).json()["id"], cyd.id()) << "bob now talks to cyd";
        }
        // The third case also uses the short absence of 3,000 ms, so a 204 there can come only
        // from bob's new pairing and not from ada's delay.
        nowMs += c.waiterAwayMs;
        const Reply late = poll(ada);
        if (c.waiterMeetsPartner) {
            ASSERT_EQ(late.status, 200);
            EXPECT_EQ(late.json()["id"], bob.id());
        } else {
            EXPECT_EQ(late.status, 204) << "ada waits anew instead of meeting bob";
        }
    }
}

TEST_F(RouletteTest, MatchingFiltersStillPairAndExpiredIdentitiesNeverSpin) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"), {QStringLiteral("flirt")});
    User bob = makeUser(QStringLiteral("bob"), QStringLiteral("M"), {QStringLiteral("talk"), QStringLiteral("flirt")});
    // Bob offers talk and flirt while the filter names only flirt, so one shared entry is enough.
    // The distance limit of 5 does not hinder this pairing either.
    setFilters(ada, {{"filter_gender", "M"}, {"filter_zemis", {"flirt"}}, {"filter_max_distance", 5}});
    EXPECT_EQ(poll(ada).status, 204);
    EXPECT_EQ(poll(bob).status, 200);

    User eve = makeUser(QStringLiteral("eve"), QStringLiteral("D"));
    // The identity that makeUser created has to go first, so that the account can hold one created
    // as ONE_NIGHT instead.
    ASSERT_EQ(del(QStringLiteral("/api/v1/identity"), &eve.session).status, 204);
    eve.identity = createIdentity(eve.session, QStringLiteral("eve"), QStringLiteral("D"), {QStringLiteral("talk")},
                                  QStringLiteral("ONE_NIGHT"));
    // Twelve hours are 43,200,000 ms on the test clock, enough for the ONE_NIGHT identity to
    // expire. The poll then answers 410 rather than the 204 of somebody who merely waits.
    nowMs += 12ll * 3600 * 1000;
    eve.session = signIn(QStringLiteral("eve@example.test")); // the old access token has run out
    EXPECT_EQ(poll(eve).status, 410);
}

TEST_F(RouletteTest, PresenceFollowsRecentActivity) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    User bob = makeUser(QStringLiteral("bob"), QStringLiteral("M"));
    // Ada has made no request beyond signing in and creating her identity, and that already counts
    // as being online. This lookup goes by identity id, the one below by account uuid.
    Reply byIdentity = get(QStringLiteral("/api/v1/presence/%1").arg(qstr(ada.id())), &bob.session);
    ASSERT_EQ(byIdentity.status, 200);
    EXPECT_EQ(byIdentity.json()["online"], true);
    // Two minutes pass without a request from ada. Her last_seen stays at the moment before the
    // jump, which is nowMs - 120'000 afterwards; bob looking her up does not renew it.
    nowMs += 120'000;
    Reply byUser = get(QStringLiteral("/api/v1/presence/user/%1").arg(ada.session.accountUuid), &bob.session);
    ASSERT_EQ(byUser.status, 200);
    EXPECT_EQ(byUser.json()["online"], false);
    EXPECT_EQ(byUser.json()["last_seen"], isoUtc(nowMs - 120'000));
    EXPECT_EQ(get(QStringLiteral("/api/v1/presence/unknown"), &bob.session).status, 404);
}

TEST_F(RouletteTest, LikesAndLikeStatusReadBothDirections) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    User bob = makeUser(QStringLiteral("bob"), QStringLiteral("M"));
    // The sender comes first and the recipient second. The result tells whether the like is now
    // mutual, so the first one gives false and bob's answer further down gives true.
    EXPECT_FALSE(addLike(server->context(), qstr(ada.id()), qstr(bob.id())));

    Reply received = get(QStringLiteral("/api/v1/identity/likes"), &bob.session);
    ASSERT_EQ(received.status, 200);
    ASSERT_EQ(received.json().size(), 1u);
    EXPECT_EQ(received.json()[0]["sender"]["id"], ada.id());
    EXPECT_EQ(received.json()[0]["timestamp"], isoUtc(nowMs));
    EXPECT_EQ(received.json()[0]["is_viewed"], false);
    EXPECT_TRUE(get(QStringLiteral("/api/v1/identity/likes"), &ada.session).json().empty());

    // One stored like is read from both ends: for ada it is liked_by_me, for bob the same like is
    // liked_by_partner.
    struct Case {
        const User *viewer;
        const User *partner;
        bool byMe, byPartner;
    } cases[] = {{&ada, &bob, true, false}, {&bob, &ada, false, true}};
    for (const Case &c : cases) {
        const Json status =
            get(QStringLiteral("/api/v1/identity/like-status/%1").arg(qstr(c.partner->id())), &c.viewer->session)
                .json();
        EXPECT_EQ(status, Json({{"liked_by_me", c.byMe}, {"liked_by_partner", c.byPartner}}));
    }
    EXPECT_TRUE(addLike(server->context(), qstr(bob.id()), qstr(ada.id()))) << "now mutual";
    EXPECT_EQ(get(QStringLiteral("/api/v1/identity/like-status/nobody"), &ada.session).status, 404);
}

TEST_F(RouletteTest, ChatListAndHistoryFollowThePairingsMessages) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    User bob = makeUser(QStringLiteral("bob"), QStringLiteral("M"));
    poll(ada);
    poll(bob);
    const QString conversationPath = QStringLiteral("/api/v1/chat/conversations/%1").arg(qstr(bob.id()));
    EXPECT_TRUE(get(QStringLiteral("/api/v1/chat/conversations"), &ada.session).json().empty())
        << "a pairing without messages is not listed";
    EXPECT_TRUE(get(conversationPath + "/messages", &ada.session).json().empty());

    // Moving the clock by a second before each message gives every message its own, later
    // timestamp, which the order of the history and the since query below rely on. The returned
    // atMs is the time of the appended message.
    auto message = [&](const User &from, const User &to, const char *id) {
        nowMs += 1000;
        return appendMessage(server->context(),
                             {{"id", id},
                              {"sender_id", from.id()},
                              {"recipient_id", to.id()},
                              {"timestamp", isoUtc(nowMs)},
                              {"message_type", "TEXT"},
                              {"envelopes", {{{"device_id", "d"}, {"ciphertext", "c"}, {"ratchet_header", "h"}}}}})
            .atMs;
    };
    message(ada, bob, "m1");
    const qint64 second = message(bob, ada, "m2");

    const Json list = get(QStringLiteral("/api/v1/chat/conversations"), &ada.session).json();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["partner"]["id"], bob.id());
    EXPECT_EQ(list[0]["last_message"]["id"], "m2");

    const Json all = get(conversationPath + "/messages", &ada.session).json();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["id"], "m1");
    QUrlQuery since;
    // One millisecond before m2 still lies 999 ms after m1, so only m2 counts as newer. The time
    // is percent-encoded before it enters the query.
    since.addQueryItem(QStringLiteral("since"), QString::fromLatin1(QUrl::toPercentEncoding(qstr(isoUtc(second - 1)))));
    const Json newer = get(conversationPath + "/messages?" + since.toString(QUrl::FullyEncoded), &ada.session).json();
    ASSERT_EQ(newer.size(), 1u);
    EXPECT_EQ(newer[0]["id"], "m2");
    EXPECT_EQ(get(conversationPath + "/messages?since=yesterday", &ada.session).status, 400);

    // Deleting removes it from one list only; a new message brings it back.
    EXPECT_EQ(del(conversationPath, &ada.session).status, 204);
    EXPECT_TRUE(get(QStringLiteral("/api/v1/chat/conversations"), &ada.session).json().empty());
    // Bob's list still holds the conversation, since ada's deletion applies to her own view.
    EXPECT_EQ(get(QStringLiteral("/api/v1/chat/conversations"), &bob.session).json().size(), 1u);
    message(bob, ada, "m3");
    EXPECT_EQ(get(QStringLiteral("/api/v1/chat/conversations"), &ada.session).json().size(), 1u);
    EXPECT_EQ(del(QStringLiteral("/api/v1/chat/conversations/stranger"), &ada.session).status, 404);
}

} // namespace
