// The live routes: chat frames between paired identities (messages, edits,
// deletions, reactions, typing, reads, likes and the match they lead to), the
// Safespace channel of a match, and the session-reset relay. The sender is
// always the session's own account and device, whatever the frame says.

#include "live_fixture.h"

using namespace cv::backend;
using namespace cv::backend::test;

namespace {

// Queue names under "/user" are the same for everyone; the broker delivers to the sessions of the
// account concerned. The tests therefore read the same name on Ada's and on Bob's client and
// expect different views.
const QString kMessages = QStringLiteral("/user/queue/messages");
const QString kSafespace = QStringLiteral("/user/queue/safespace");

// A list with one envelope. Ciphertext and header are fixed because the server passes them on
// unread; the device name is what varies, so a comparison shows which list came back.
Json envelopes(const char *device) {
    return Json::array({{{"device_id", device}, {"ciphertext", "Y2lwaGVy"}, {"ratchet_header", "{}"}}});
}

// Ada and Bob are paired, connected and subscribed to the same six queues before each test. A
// quietOn() on one of those queues therefore means that nothing was sent, and not that nobody was
// listening.
class LiveChatTest : public LiveFixture {
protected:
    void SetUp() override {
        LiveFixture::SetUp();
        ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
        bob = makeUser(QStringLiteral("bob"), QStringLiteral("M"));
        // Chat frames between identities that were never paired are dropped, so nearly every test
        // depends on this.
        pair(ada, bob);
        adaLive = client(ada.session);
        bobLive = client(bob.session);
        for (LiveClient *live : {adaLive.get(), bobLive.get()})
            for (const char *queue : {"/user/queue/messages", "/user/queue/typing", "/user/queue/read",
                                      "/user/queue/like", "/user/queue/safespace", "/user/queue/crypto"})
                live->subscribe(QString::fromLatin1(queue));
    }
    // Chat is addressed by identity id. The Safespace routes below take the account uuid instead;
    // the two must not be mixed up.
    QString chatTo(const User &user) const { return QStringLiteral("/app/chat/") + user.id(); }
    // Both like each other; the match notices are consumed.
    void matchAdaAndBob() {
        adaLive->send(chatTo(bob), {{"type", "LIKE"}, {"content", "LIKE"}});
        bobLive->send(chatTo(ada), {{"type", "LIKE"}, {"content", "LIKE"}});
        // Each side first gets LIKE_RECEIVED and then MATCH_CREATED, so frames are read until the
        // match turns up or none comes within the limit. The copies on "/user/queue/like" stay
        // unread.
        for (LiveClient *live : {adaLive.get(), bobLive.get()})
            while (auto frame = live->next(kSafespace, 300))
                if ((*frame)["type"] == "MATCH_CREATED") break;
    }
    // Bob writes to Ada; answers the message as Ada receives it.
    Json bobSendsText() {
        bobLive->send(chatTo(ada), {{"type", "TEXT"},
                                    {"recipient_id", str(ada.id())},
                                    {"is_one_time", false},
                                    {"sender_device_id", str(bob.session.deviceId)},
                                    {"envelopes", envelopes("ada-device")}});
        // Both copies are taken off their queues, so the next frame a test reads belongs to its
        // own action.
        auto received = adaLive->next(kMessages);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // If nothing arrived, the caller gets a null JSON.
        EXPECT_TRUE(received);
        EXPECT_TRUE(bobLive->next(kMessages)) << "the sender's echo";
        return received.value_or(Json());
    }

    User ada, bob;
    std::unique_ptr<LiveClient> adaLive, bobLive;
};

TEST_F(LiveChatTest, AMessageReachesEveryDeviceOfBothSidesAndTheHistoryWithTheSessionsSender) {
    Session phone = ada.session;
    phone.deviceId = QStringLiteral("ada-phone");
    // A second session of Ada, subscribed to messages only. It shows that the sender's other
    // devices are kept up to date.
    auto adaPhone = client(phone);
    adaPhone->subscribe(kMessages);

    // The frame claims to come from Ada's identity and another device.
    adaLive->send(chatTo(bob), {{"type", "IMAGE"},
                                {"recipient_id", "someone-else"},
                                {"is_one_time", true},
                                {"sender_device_id", "forged-device"},
                                {"sender_id", str(bob.id())},
                                {"envelopes", envelopes("bob-device")},
                                {"reply_to_id", "earlier-id"}});
    auto atBob = bobLive->next(kMessages);
    auto echo = adaLive->next(kMessages);
    auto atPhone = adaPhone->next(kMessages);
    ASSERT_TRUE(atBob && echo && atPhone);
    // All three copies are equal, envelopes for Bob's device included: the server does not sort
    // envelopes by receiving device.
    EXPECT_EQ(*echo, *atBob);
    EXPECT_EQ(*atPhone, *atBob);
    const Json &message = *atBob;
    // The "type" of the frame sent becomes "message_type". Notices such as EDIT or DELETE do carry
    // a "type", so its absence marks a new message.
    EXPECT_FALSE(message.contains("type"));
    EXPECT_EQ(message["sender_id"], str(ada.id()));
    // Taken from the destination of the frame; the "someone-else" in the body is ignored.
    EXPECT_EQ(message["recipient_id"], str(bob.id()));
    EXPECT_EQ(message["sender_device_id"], str(ada.session.deviceId));
    EXPECT_EQ(message["message_type"], "IMAGE");
    EXPECT_EQ(message["is_one_time"], true);
    // Passed through as given: no message with this id was ever sent.
    EXPECT_EQ(message["reply_to_id"], "earlier-id");
    EXPECT_EQ(message["envelopes"], envelopes("bob-device"));
    EXPECT_EQ(message["timestamp"], isoUtc(nowMs));
    // The length of a uuid written with dashes: 32 hex digits and 4 dashes.
    EXPECT_EQ(message["id"].get<std::string>().size(), 36u);

    for (const User *user : {&ada, &bob}) {
        // Each side asks for the conversation by the identity id of the other. The stored message
        // has to equal the live one field by field, so a client can treat both alike.
        Reply history =
            get(QStringLiteral("/api/v1/chat/conversations/%1/messages").arg(user == &ada ? bob.id() : ada.id()),
                &user->session);
        ASSERT_EQ(history.status, 200);
        EXPECT_EQ(history.json(), Json::array({message}));
    }
}

TEST_F(LiveChatTest, LargeMessagesTravelWholeBothWays) {
    // Beyond 65535 bytes both sides use the 64-bit WebSocket length.
    const std::string ciphertext(100'000, 'c');
    // The null header must arrive as null, neither dropped nor turned into a string.
    const Json big =
        Json::array({{{"device_id", "ada-device"}, {"ciphertext", ciphertext}, {"ratchet_header", nullptr}}});
    bobLive->send(chatTo(ada), {{"type", "TEXT"}, {"envelopes", big}});
    auto received = adaLive->next(kMessages);
    ASSERT_TRUE(received);
    EXPECT_EQ((*received)["envelopes"], big);
}

TEST_F(LiveChatTest, FramesBetweenIdentitiesThatMayNotTalkAreDropped) {
    // Carol is a proper user with a session; all she lacks is the pairing with Bob.
    User carol = makeUser(QStringLiteral("carol"), QStringLiteral("W"));
    auto carolLive = client(carol.session);
    const Json text = {{"type", "TEXT"}, {"envelopes", envelopes("x")}};
    carolLive->send(chatTo(bob), text);
    EXPECT_TRUE(bobLive->quietOn(kMessages)) << "never paired";
    // An unknown recipient is dropped without an ERROR, unlike an unknown destination, which would
    // end the session.
    carolLive->send(QStringLiteral("/app/chat/unknown-identity"), text);
    adaLive->send(chatTo(ada), text);
    EXPECT_TRUE(adaLive->quietOn(kMessages)) << "to oneself";

    // Bob blocks Ada, and it is her frames to him that must stop. The pairing set up at the start
    // does not outweigh the block.
    ASSERT_EQ(send("POST", QStringLiteral("/api/v1/users/%1/block").arg(ada.id()), {},
                   BackendFixture::authHeaders(&bob.session))
                  .status,
              204);
    adaLive->send(chatTo(bob), text);
    EXPECT_TRUE(bobLive->quietOn(kMessages)) << "blocked";
    adaLive->send(chatTo(bob), {{"type", "TEXT"}, {"envelopes", "not a list"}});
    EXPECT_TRUE(bobLive->quietOn(kMessages));
}

TEST_F(LiveChatTest, ASessionOfASuspendedAccountSendsNothingMore) {
    // Shows first that the route works, so the silence after the ban cannot have another cause.
    bobSendsText();
    // The ban leaves Bob's open session in place, so the check has to happen for each frame and
    // not only at CONNECT.
    server->banAccount(bob.uuid());
    bobLive->send(chatTo(ada), {{"type", "TEXT"}, {"envelopes", envelopes("ada-device")}});
    EXPECT_TRUE(adaLive->quietOn(kMessages));
}

TEST_F(LiveChatTest, EditsDeletionsAndReactionsChangeTheStoredMessage) {
    const Json message = bobSendsText();
    const std::string id = message["id"];
    // Only the author edits and deletes.
    adaLive->send(chatTo(bob), {{"type", "EDIT"}, {"message_id", id}, {"envelopes", envelopes("bob-device")}});
    // Ada is the recipient of this message and not its author, so her edit must vanish.
    EXPECT_TRUE(bobLive->quietOn(kMessages));

    // Moves the clock so that edited_at cannot be confused with the time the message was sent.
    nowMs += 5'000;
    bobLive->send(chatTo(ada), {{"type", "EDIT"}, {"message_id", id}, {"envelopes", envelopes("edited")}});
    // The author gets the edit as well, and with it the new envelopes in place of the old ones.
    for (LiveClient *live : {adaLive.get(), bobLive.get()}) {
        auto edit = live->next(kMessages);
        ASSERT_TRUE(edit);
        EXPECT_EQ((*edit)["type"], "EDIT");
        EXPECT_EQ((*edit)["id"], id);
        EXPECT_EQ((*edit)["edited_at"], isoUtc(nowMs));
        EXPECT_EQ((*edit)["sender_device_id"], str(bob.session.deviceId));
        EXPECT_EQ((*edit)["envelopes"], envelopes("edited"));
    }

    adaLive->send(chatTo(bob), {{"type", "REACTION"}, {"message_id", id}, {"content", "🔥"}});
    auto adaSees = adaLive->next(kMessages);
    auto bobSees = bobLive->next(kMessages);
    ASSERT_TRUE(adaSees && bobSees);
    EXPECT_EQ((*adaSees)["type"], "REACTION_UPDATE");
    // The same reaction looks different to each side: the count is shared, while is_mine is worked
    // out for the account that receives the frame.
    EXPECT_EQ((*adaSees)["reactions"], Json::array({{{"emoji", "🔥"}, {"count", 1}, {"is_mine", true}}}));
    EXPECT_EQ((*bobSees)["reactions"], Json::array({{{"emoji", "🔥"}, {"count", 1}, {"is_mine", false}}}));
    Reply history = get(QStringLiteral("/api/v1/chat/conversations/%1/messages").arg(bob.id()), &ada.session);
    // The history is fetched as Ada, so it has to match her view of the reactions and not Bob's.
    EXPECT_EQ(history.json()[0]["reactions"], (*adaSees)["reactions"]);
    EXPECT_EQ(history.json()[0]["edited_at"], isoUtc(nowMs));
    // The same emoji again takes the reaction back.
    adaLive->send(chatTo(bob), {{"type", "REACTION"}, {"message_id", id}, {"content", "🔥"}});
    // Removing the last reaction yields an empty list, not an entry with a count of 0.
    EXPECT_EQ((*bobLive->next(kMessages))["reactions"], Json::array());
    // Takes Ada's copy of this update off the queue; otherwise the read after the DELETE would
    // return it.
    adaLive->next(kMessages);

    bobLive->send(chatTo(ada), {{"type", "DELETE"}, {"message_id", id}, {"scope", "ALL"}});
    auto deleted = adaLive->next(kMessages);
    ASSERT_TRUE(deleted);
    // Compared as a whole: the notice names the message and both sides but carries no content.
    EXPECT_EQ(*deleted, Json({{"type", "DELETE"},
                              {"message_id", id},
                              {"scope", "ALL"},
                              {"sender_id", str(bob.id())},
                              {"recipient_id", str(ada.id())}}));
    history = get(QStringLiteral("/api/v1/chat/conversations/%1/messages").arg(bob.id()), &ada.session);
    // The message keeps its place in the history as a marker with its envelopes emptied.
    EXPECT_EQ(history.json()[0]["deleted_for_all"], true);
    EXPECT_EQ(history.json()[0]["envelopes"], Json::array());
}

TEST_F(LiveChatTest, TypingAndReadsAreRelayedAndReadsReachTheReadersOtherDevices) {
    // Gives Ada something to read; the last check looks at this message from Bob's side.
    bobSendsText();
    Session phone = ada.session;
    phone.deviceId = QStringLiteral("ada-phone");
    auto adaPhone = client(phone);
    adaPhone->subscribe(kMessages);

    adaLive->send(chatTo(bob), {{"type", "TYPING"}, {"recipient_id", str(bob.id())}, {"content", "START"}});
    // The relayed frame has gained a sender_id, which comes from Ada's session.
    EXPECT_EQ(
        bobLive->next(QStringLiteral("/user/queue/typing")),
        Json(
            {{"type", "TYPING"}, {"sender_id", str(ada.id())}, {"recipient_id", str(bob.id())}, {"content", "START"}}));
    adaLive->send(chatTo(bob), {{"type", "TYPING"}, {"content", "SHOUTING"}});
    // A content the route does not know is dropped and not passed on to the partner.
    EXPECT_TRUE(bobLive->quietOn(QStringLiteral("/user/queue/typing")));

    adaLive->send(chatTo(bob), {{"type", "READ"}, {"recipient_id", str(bob.id())}, {"content", "READ"}});
    EXPECT_EQ(bobLive->next(QStringLiteral("/user/queue/read")),
              Json({{"type", "READ"}, {"status", "READ"}, {"reader_id", str(ada.id())}}));
    // READ_SELF names the conversation by the partner's identity id, so the phone knows which
    // unread mark to clear.
    EXPECT_EQ(adaPhone->next(kMessages), Json({{"type", "READ_SELF"}, {"conversation_id", str(bob.id())}}));
    EXPECT_TRUE(adaLive->quietOn(kMessages)) << "the reading device knows already";
    Reply history = get(QStringLiteral("/api/v1/chat/conversations/%1/messages").arg(ada.id()), &bob.session);
    // Seen by Bob, whose message it is: he learns that it was read even if he missed the live
    // frame.
    EXPECT_EQ(history.json()[0]["is_read"], true);
}

TEST_F(LiveChatTest, MutualLikesCreateOneMatchWhoseSafespaceCarriesMessages) {
    const QString toAda = QStringLiteral("/app/safespace/") + ada.uuid();
    bobLive->send(toAda, {{"sender_device_id", "x"}, {"envelopes", envelopes("ada-device")}});
    // The pairing allows chat, but the Safespace needs a match.
    EXPECT_TRUE(adaLive->quietOn(kSafespace)) << "no match yet";

    adaLive->send(chatTo(bob), {{"type", "LIKE"}, {"recipient_id", str(bob.id())}, {"content", "LIKE"}});
    auto like = bobLive->next(QStringLiteral("/user/queue/like"));
    ASSERT_TRUE(like);
    EXPECT_EQ((*like)["sender_id"], str(ada.id()));
    EXPECT_EQ((*like)["content"], "LIKE");
    // One like produces two frames for Bob: the like itself on its own queue and this notice on
    // the Safespace queue.
    EXPECT_EQ(bobLive->next(kSafespace), Json({{"type", "LIKE_RECEIVED"}, {"sender_id", str(ada.id())}}));
    // Asked by Bob, so "me" is Bob and "partner" is Ada. After her like alone the two answers
    // differ.
    EXPECT_EQ(get(QStringLiteral("/api/v1/identity/like-status/%1").arg(ada.id()), &bob.session).json(),
              Json({{"liked_by_me", false}, {"liked_by_partner", true}}));

    bobLive->send(chatTo(ada), {{"type", "LIKE"}, {"recipient_id", str(ada.id())}, {"content", "LIKE"}});
    EXPECT_TRUE(adaLive->next(QStringLiteral("/user/queue/like")));
    // The notice of the like comes before that of the match, so it has to be read first.
    EXPECT_EQ((*adaLive->next(kSafespace))["type"], "LIKE_RECEIVED");
    for (const auto &[live, partner] : {std::pair{adaLive.get(), &bob}, std::pair{bobLive.get(), &ada}}) {
        auto match = live->next(kSafespace);
        ASSERT_TRUE(match);
        EXPECT_EQ((*match)["type"], "MATCH_CREATED");
        // The notice gives both ids of the partner: the account uuid, which addresses the
        // Safespace, and the identity id, which addresses the chat.
        EXPECT_EQ((*match)["partner_id"], str(partner->uuid()));
        EXPECT_EQ((*match)["partner_identity_uuid"], str(partner->id()));
    }
    // Liking again does not match twice.
    adaLive->send(chatTo(bob), {{"type", "LIKE"}, {"content", "LIKE"}});
    EXPECT_TRUE(adaLive->quietOn(kSafespace));
    // The repeated like is still reported to Bob, but no second MATCH_CREATED follows for either
    // side.
    EXPECT_EQ((*bobLive->next(kSafespace))["type"], "LIKE_RECEIVED");
    EXPECT_TRUE(bobLive->quietOn(kSafespace));

    bobLive->send(toAda,
                  {{"message_type", "VOICE"}, {"sender_device_id", "x"}, {"envelopes", envelopes("ada-device")}});
    auto atAda = adaLive->next(kSafespace);
    auto echo = bobLive->next(kSafespace);
    ASSERT_TRUE(atAda && echo);
    // Both copies carry the same message id, but is_mine and partner_uuid are set for the account
    // that receives them: partner_uuid names Bob to Ada and Ada to Bob.
    EXPECT_EQ((*atAda)["is_mine"], false);
    EXPECT_EQ((*atAda)["partner_uuid"], str(bob.uuid()));
    EXPECT_EQ((*echo)["is_mine"], true);
    EXPECT_EQ((*echo)["partner_uuid"], str(ada.uuid()));
    EXPECT_EQ((*atAda)["message_type"], "VOICE");
    EXPECT_EQ((*atAda)["sender_device_id"], str(bob.session.deviceId));
    EXPECT_EQ((*atAda)["id"], (*echo)["id"]);

    // Frames that are not messages name what they do in "action", where the chat route uses
    // "type".
    adaLive->send(QStringLiteral("/app/safespace/") + bob.uuid(), {{"action", "TYPING"}, {"content", "START"}});
    EXPECT_EQ(bobLive->next(kSafespace),
              Json({{"type", "TYPING"}, {"sender_uuid", str(ada.uuid())}, {"content", "START"}}));
    adaLive->send(QStringLiteral("/app/safespace/") + bob.uuid(),
                  {{"action", "REACT"}, {"message_id", (*atAda)["id"]}, {"emoji", "❤"}});
    auto reaction = bobLive->next(kSafespace);
    ASSERT_TRUE(reaction);
    EXPECT_EQ((*reaction)["reactions"], Json::array({{{"emoji", "❤"}, {"count", 1}, {"is_mine", false}}}));

    // Only the recipient marks a Safespace message opened.
    const QString viewed =
        QStringLiteral("/api/v1/chat/media/safespace/messages/%1/viewed").arg(qstr((*atAda)["id"].get<std::string>()));
    // Bob sent this message and took part in the match, yet marking it opened is not his to do: he
    // gets 403, and 404 is kept for an id that does not exist.
    EXPECT_EQ(send("POST", viewed, {}, BackendFixture::authHeaders(&bob.session)).status, 403);
    EXPECT_EQ(send("POST", viewed, {}, BackendFixture::authHeaders(&ada.session)).status, 204);
    EXPECT_EQ(send("POST", QStringLiteral("/api/v1/chat/media/safespace/messages/unknown/viewed"), {},
                   BackendFixture::authHeaders(&ada.session))
                  .status,
              404);
}

TEST_F(LiveChatTest, ALikeLeavesTheLikesListAtTheMatchAndAnUnmatchedPairIsNoLongerLiked) {
    // The likes a user has received, as the REST route lists them for that user.
    const auto likesOf = [this](const User &user) {
        return get(QStringLiteral("/api/v1/identity/likes"), &user.session).json();
    };
    adaLive->send(chatTo(bob), {{"type", "LIKE"}, {"content", "LIKE"}});
    ASSERT_EQ(likesOf(bob).size(), 1u) << "a like before the match is listed";
    // Sends Ada's like a second time before Bob's. A repeated like must not take the first one
    // back, or no match would come about.
    matchAdaAndBob();
    EXPECT_EQ(likesOf(bob), Json::array()) << "the like became a match";
    EXPECT_EQ(likesOf(ada), Json::array());

    // A match is removed by the partner's account uuid, and one side is enough.
    EXPECT_EQ(del(QStringLiteral("/api/v1/safespace/matches/") + bob.uuid(), &ada.session).status, 204);
    // Both likes have to go along with the match, whichever side removed it.
    for (const auto &[viewer, partner] : {std::pair{&ada, &bob}, std::pair{&bob, &ada}})
        EXPECT_EQ(get(QStringLiteral("/api/v1/identity/like-status/%1").arg(partner->id()), &viewer->session).json(),
                  Json({{"liked_by_me", false}, {"liked_by_partner", false}}));
    // One side liking again is a like, not a match.
    adaLive->send(chatTo(bob), {{"type", "LIKE"}, {"content", "LIKE"}});
    // This would fail if Bob's old like had survived the removal: together with Ada's new one it
    // would make a match at once.
    EXPECT_EQ(get(QStringLiteral("/api/v1/safespace/matches"), &ada.session).json(), Json::array());
    EXPECT_EQ(likesOf(bob).size(), 1u);
}

TEST_F(LiveChatTest, ADeletionForEveryoneIsListedAsDeletedInBothArchivesForGood) {
    const std::string id = bobSendsText()["id"];
    bobLive->send(chatTo(ada), {{"type", "DELETE"}, {"message_id", id}, {"scope", "ALL"}});
    // Waits until the deletion has been handled, so the requests below do not overtake it.
    ASSERT_TRUE(adaLive->next(kMessages));
    for (const auto &[user, partner] : {std::pair{&ada, &bob}, std::pair{&bob, &ada}}) {
        SCOPED_TRACE(user->uuid().toStdString());
        // A chat archive is named after the partner's identity id, so Ada and Bob reach the same
        // conversation under different names.
        const QString archive = QStringLiteral("/api/v1/archive/roulette_") + partner->id();
        EXPECT_EQ(get(archive + QStringLiteral("/deleted"), &user->session).json(), Json::array({id}));
        // A device that archives its tombstone afterwards does not take it off the list.
        const Json tombstone = {{"message_id", id}, {"ciphertext", "dG9tYnN0b25l"}, {"timestamp", isoUtc(nowMs)}};
        // Uploads an entry under the id of the deleted message, as a device would when it archives
        // its marker.
        EXPECT_EQ(sendJson("PUT", archive + QStringLiteral("/") + qstr(id), tombstone, &user->session).status, 204);
        EXPECT_EQ(get(archive + QStringLiteral("/deleted"), &user->session).json(), Json::array({id}));
    }
    // The Safespace keeps its tombstones in the archive instead.
    matchAdaAndBob();
    bobLive->send(QStringLiteral("/app/safespace/") + ada.uuid(), {{"envelopes", envelopes("ada-device")}});
    const auto sent = adaLive->next(kSafespace);
    // Bob's echo is read here so that it does not stay in front of later frames.
    ASSERT_TRUE(sent && bobLive->next(kSafespace));
    bobLive->send(QStringLiteral("/app/safespace/") + ada.uuid(),
                  {{"action", "DELETE"}, {"message_id", (*sent)["id"]}});
    ASSERT_TRUE(adaLive->next(kSafespace));
    // A Safespace archive is named after the partner's account uuid. The message was deleted, yet
    // the list stays empty.
    EXPECT_EQ(get(QStringLiteral("/api/v1/archive/safespace_") + bob.uuid() + QStringLiteral("/deleted"), &ada.session)
                  .json(),
              Json::array());
}

TEST_F(LiveChatTest, SessionResetOrdersNameTheRequestingSession) {
    adaLive->send(
        QStringLiteral("/app/crypto/session-reset"),
        {{"target_user_uuid", str(bob.uuid())}, {"target_device_id", "bob-laptop"}, {"from_device_id", "forged"}});
    // from_user_uuid and from_device_id come from Ada's session; the "forged" in the frame is not
    // used. The target device is only named in the body, and the order goes out on the queue of
    // Bob's account.
    EXPECT_EQ(bobLive->next(QStringLiteral("/user/queue/crypto")),
              Json({{"type", "SESSION_RESET"},
                    {"target_device_id", "bob-laptop"},
                    {"from_user_uuid", str(ada.uuid())},
                    {"from_device_id", str(ada.session.deviceId)}}));
    EXPECT_TRUE(adaLive->quietOn(QStringLiteral("/user/queue/crypto")));
    // An account that does not exist is no error: the order goes nowhere and the session stays
    // open.
    adaLive->send(QStringLiteral("/app/crypto/session-reset"),
                  {{"target_user_uuid", "nobody"}, {"target_device_id", "x"}});
    EXPECT_TRUE(bobLive->quietOn(QStringLiteral("/user/queue/crypto")));
}

TEST_F(LiveChatTest, SafespaceEndpointsListReadRevealAndRemoveAMatch) {
    // Without a match there is no history to ask for, so the answer is 404 and not an empty list.
    EXPECT_EQ(get(QStringLiteral("/api/v1/safespace/messages/") + bob.uuid(), &ada.session).status, 404);
    matchAdaAndBob();
    // Puts a minute between the match and the message, which lets matched_at be told from the time
    // of the message.
    nowMs += 60'000;
    bobLive->send(QStringLiteral("/app/safespace/") + ada.uuid(), {{"envelopes", envelopes("ada-device")}});
    auto sent = adaLive->next(kSafespace);
    ASSERT_TRUE(sent);
    // Takes Bob's echo off the queue, since his next Safespace frame has to be the READ.
    bobLive->next(kSafespace);

    Reply matches = get(QStringLiteral("/api/v1/safespace/matches"), &ada.session);
    ASSERT_EQ(matches.status, 200);
    ASSERT_EQ(matches.json().size(), 1u);
    const Json match = matches.json()[0];
    EXPECT_EQ(match["partner_uuid"], str(bob.uuid()));
    EXPECT_EQ(match["partner_identity_uuid"], str(bob.id()));
    EXPECT_EQ(match["partner_nickname"], "bob");
    EXPECT_EQ(match["is_partner_online"], true);
    // The list shows the message just as Ada received it, with is_mine and partner_uuid from her
    // point of view.
    EXPECT_EQ(match["last_message"], *sent);
    EXPECT_EQ(match["unread_count"], 1);
    EXPECT_EQ(match["reveal_pending"], true);
    EXPECT_TRUE(match["profile"].is_object());
    EXPECT_EQ(match["matched_at"], isoUtc(nowMs - 60'000));

    const QString history = QStringLiteral("/api/v1/safespace/messages/") + bob.uuid();
    EXPECT_EQ(get(history, &ada.session).json(), Json::array({*sent}));
    // "since" excludes its own instant. The clock has not moved since the message was sent, so
    // asking from nowMs leaves it out.
    EXPECT_EQ(get(history + QStringLiteral("?since=") + qstr(isoUtc(nowMs)), &ada.session).json(), Json::array());

    EXPECT_EQ(send("PUT", QStringLiteral("/api/v1/safespace/read/") + bob.uuid(), {},
                   BackendFixture::authHeaders(&ada.session))
                  .status,
              204);
    EXPECT_EQ(bobLive->next(kSafespace), Json({{"type", "READ"}, {"reader_id", str(ada.uuid())}}));
    // The request comes over HTTP and belongs to no socket, so Ada's own live session gets
    // READ_SELF too. When the READ frame comes over a socket, as in the chat, the session that
    // sent it is left out.
    EXPECT_EQ(adaLive->next(kSafespace), Json({{"type", "READ_SELF"}, {"conversation_id", str(bob.uuid())}}))
        << "the reader's other devices clear their unread marks";
    EXPECT_EQ(send("PUT", QStringLiteral("/api/v1/safespace/reveal/") + bob.uuid(), {},
                   BackendFixture::authHeaders(&ada.session))
                  .status,
              204);
    const Json after = get(QStringLiteral("/api/v1/safespace/matches"), &ada.session).json()[0];
    EXPECT_EQ(after["unread_count"], 0);
    EXPECT_EQ(after["reveal_pending"], false);
    // The reveal is tracked for each side: Ada has seen hers, Bob's is still pending.
    EXPECT_EQ(get(QStringLiteral("/api/v1/safespace/matches"), &bob.session).json()[0]["reveal_pending"], true);

    EXPECT_EQ(del(QStringLiteral("/api/v1/safespace/matches/") + ada.uuid(), &bob.session).status, 204);
    // Each side is told the uuid of the other, including Bob, who removed the match himself.
    EXPECT_EQ(adaLive->next(kSafespace), Json({{"type", "UNMATCH"}, {"partner_id", str(bob.uuid())}}));
    EXPECT_EQ(bobLive->next(kSafespace), Json({{"type", "UNMATCH"}, {"partner_id", str(ada.uuid())}}));
    EXPECT_EQ(get(QStringLiteral("/api/v1/safespace/matches"), &ada.session).json(), Json::array());
    EXPECT_EQ(get(history, &ada.session).status, 404);
    // A second removal finds no match any more and says so.
    EXPECT_EQ(del(QStringLiteral("/api/v1/safespace/matches/") + ada.uuid(), &bob.session).status, 404);
    bobLive->send(QStringLiteral("/app/safespace/") + ada.uuid(), {{"envelopes", envelopes("ada-device")}});
    EXPECT_TRUE(adaLive->quietOn(kSafespace)) << "no match, no Safespace";
}

TEST_F(LiveChatTest, MatchesSafespaceMessagesAndReactionsSurviveTheStateFile) {
    const Json message = bobSendsText();
    // Reaction, match, Safespace message and reveal are created first, so that the state to be
    // saved has something in each of these places.
    adaLive->send(chatTo(bob), {{"type", "REACTION"}, {"message_id", message["id"]}, {"content", "🔥"}});
    adaLive->next(kMessages);
    matchAdaAndBob();
    bobLive->send(QStringLiteral("/app/safespace/") + ada.uuid(), {{"envelopes", envelopes("ada-device")}});
    ASSERT_TRUE(adaLive->next(kSafespace));
    ASSERT_EQ(send("PUT", QStringLiteral("/api/v1/safespace/reveal/") + bob.uuid(), {},
                   BackendFixture::authHeaders(&ada.session))
                  .status,
              204);

    // A reference to the live state of the server; after is an independent copy built from its
    // JSON.
    const BackendState &before = server->state();
    const BackendState after = BackendState::fromJson(before.toJson());
    // Shows that reading and writing again changes nothing. A field that toJson() left out would
    // be missing on both sides and go unnoticed, so the checks below look at the restored objects
    // themselves.
    EXPECT_EQ(after.toJson(), before.toJson());
    ASSERT_EQ(after.matches.size(), 1);
    // Only Ada has opened the reveal, so her account uuid is the one entry.
    EXPECT_EQ(after.matches.first().revealSeenBy, QStringList{ada.uuid()});
    const QString key = BackendState::pairKey(ada.uuid(), bob.uuid());
    ASSERT_EQ(after.safespaceMessages.value(key).size(), 1);
    // In the Safespace this field holds the account uuid, in spite of its name.
    EXPECT_EQ(after.safespaceMessages.value(key).first().senderIdentityId, bob.uuid());
    EXPECT_EQ(after.safespaceMessages.value(key).first().atMs, before.safespaceMessages.value(key).first().atMs);
}

} // namespace
