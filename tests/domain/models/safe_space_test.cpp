/*
 * Checks the safe space message in its server and store forms, its conversion to and from chat
 * messages, and the match record that can carry one as its last message. The server form holds one
 * envelope per device, so its readers need the device id to pick the right text. The store form is
 * flat and has no place for encryption state. In both forms, and in a match, one wrongly typed key
 * fails the whole record with JsonTypeError.
 */
#include <gtest/gtest.h>

#include "domain/models/match.h"
#include "domain/models/safe_space_message.h"

using namespace cv;

namespace {

Json parse(const char *text) { return parseJson(QByteArray(text)); }
// Names the second envelope of kServerMessage, so a reader that simply took the first one would
// fail the test.
const std::optional<QString> kDevice = QStringLiteral("dev-me");

// The second form has a timestamp without a zone and with six fraction digits, and a reply_to
// object with keys of its own. Both must come back exactly as they were.
const char *const kStoreForms[] = {
    R"({"id":"55","content":"hi","is_mine":true,"is_read":false,"timestamp":"2026-02-01T08:00:00.000Z",)"
    R"("message_type":"TEXT","reply_to_id":null,"reply_to":null,"is_one_time":false,"is_one_time_viewed":false,)"
    R"("reactions":[],"file_key":null,"edited_at":null,"deleted_for_all":false})",
    R"({"id":"1767225600000","content":"https://m/v","is_mine":false,"is_read":true,"timestamp":)"
    R"("2026-02-01T08:00:00.000123","message_type":"VOICE","reply_to_id":"54","reply_to":{"id":"54","content":"",)"
    R"("message_type":"TEXT","sender_id":"u","encrypted":false,"deleted":true},"is_one_time":true,)"
    R"("is_one_time_viewed":false,"reactions":[{"emoji":"❤","count":1,"is_mine":true}],"file_key":"a2V5",)"
    R"("edited_at":"2026-02-01T09:00:00.000Z","deleted_for_all":true})",
};

class SafeSpaceStoreRoundTrip : public testing::TestWithParam<const char *> {};

// Compares bytes, so key order, explicit nulls and the nested reply_to count as well. A new key in
// the store form breaks both this and the count of 14.
TEST_P(SafeSpaceStoreRoundTrip, WritesTheFourteenKeysItRead) {
    const QByteArray text(GetParam());
    const Json written = SafeSpaceMessage::fromStoreJson(parseJson(text)).toStoreJson();
    EXPECT_EQ(written.size(), 14u);
    EXPECT_EQ(dumpJson(written), text);
}

INSTANTIATE_TEST_SUITE_P(Forms, SafeSpaceStoreRoundTrip, testing::ValuesIn(kStoreForms));

const char *const kServerMessage =
    R"({"id":55,"is_mine":false,"partner_uuid":"p-1","timestamp":"2026-02-01T08:00:00Z","sender_device_id":"dp",)"
    R"("envelopes":[{"device_id":"dev-x","ciphertext":"c1"},{"device_id":"dev-me","ciphertext":"c2",)"
    R"("ratchet_header":"h2"}]})";

// The server id is the number 55 and becomes text. Content and ratchet header both come from the
// envelope whose device_id matches, and finding one is what marks the message as encrypted.
TEST(SafeSpaceMessage, ServerFormPicksEnvelopeAndStoreFormDropsEncryptionState) {
    const SafeSpaceMessage message = SafeSpaceMessage::fromJson(parse(kServerMessage), kDevice);
    EXPECT_EQ(message.id, "55");
    EXPECT_EQ(message.content, "c2");
    EXPECT_EQ(message.ratchetHeader, "h2");
    EXPECT_TRUE(message.encrypted);
    EXPECT_EQ(message.partnerUuid, "p-1");
    EXPECT_EQ(message.senderDeviceId, "dp");
    EXPECT_FALSE(message.isRouletteHistory);

    // The store form has no keys for these four fields, so they are lost on reload. A message
    // stored while its content is still ciphertext comes back with encrypted false and nothing to
    // tell the two apart.
    const SafeSpaceMessage stored = SafeSpaceMessage::fromStoreJson(message.toStoreJson());
    EXPECT_FALSE(stored.encrypted);
    EXPECT_EQ(stored.ratchetHeader, std::nullopt);
    EXPECT_EQ(stored.senderDeviceId, std::nullopt);
    EXPECT_EQ(stored.partnerUuid, std::nullopt);
    EXPECT_EQ(stored.timestamp, message.timestamp);

    // A device without an envelope is no error: the message still reads, with no content and not
    // marked as encrypted.
    const SafeSpaceMessage elsewhere = SafeSpaceMessage::fromJson(parse(kServerMessage), QStringLiteral("dev-z"));
    EXPECT_EQ(elsewhere.content, "");
    EXPECT_FALSE(elsewhere.encrypted);
}

// One record that must be refused, used for both messages and matches; why only labels a failing
// case in the test output.
struct BadRecord {
    const char *why;
    const char *json;
};

class SafeSpaceRejects : public testing::TestWithParam<BadRecord> {};

TEST_P(SafeSpaceRejects, FailsTheWholeRecord) {
    const Json json = parse(GetParam().json);
    // A top-level "store" key is a convention of this test alone. Its inner object goes to the
    // store reader, and records without it go to the server reader.
    if (json.contains("store")) {
        EXPECT_THROW(SafeSpaceMessage::fromStoreJson(json["store"]), JsonTypeError) << GetParam().why;
    } else {
        EXPECT_THROW(SafeSpaceMessage::fromJson(json, kDevice), JsonTypeError) << GetParam().why;
    }
}

// A macro and not a constant, because only literals join with their neighbours at compile time.
// "{" TS R"(,"is_read":1})" becomes an object with a valid timestamp and one bad key, so the
// missing time cannot be what throws.
#define TS R"("timestamp":"2026-02-01T08:00:00Z")"
// The store reader is stricter about id than the server reader: it refuses the number 1, while
// kServerMessage is accepted with the number 55.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeSpaceRejects,
    testing::Values(BadRecord{"no time", R"({"id":"1"})"}, BadRecord{"is_mine text", "{" TS R"(,"is_mine":"yes"})"},
                    BadRecord{"partner_uuid number", "{" TS R"(,"partner_uuid":7})"},
                    BadRecord{"reactions text", "{" TS R"(,"reactions":"x"})"},
                    BadRecord{"is_read number", "{" TS R"(,"is_read":1})"},
                    BadRecord{"store id number", R"({"store":{"id":1,)" TS "}}"},
                    BadRecord{"store without id", R"({"store":{)" TS "}}"},
                    BadRecord{"store content list", R"({"store":{"id":"1",)" TS R"(,"content":[]}})"},
                    BadRecord{"store is_mine text", R"({"store":{"id":"1",)" TS R"(,"is_mine":"true"}})"},
                    BadRecord{"store file_key number", R"({"store":{"id":"1",)" TS R"(,"file_key":1}})"}));
#undef TS

// Encryption fields are set beforehand to show that the conversion clears them, while the file key
// and the one-time flag carry over. The prefix in "safespace_55" marks the id's origin and keeps
// it apart from a chat message with id 55.
TEST(SafeSpaceMessage, ToChatMessage) {
    SafeSpaceMessage message;
    message.id = "55";
    message.content = "hi";
    message.fileKey = "k";
    message.encrypted = true;
    message.ratchetHeader = "h";
    message.senderDeviceId = "d";
    message.isOneTime = true;
    message.timestamp = DateTime::fromMs(5000, true);

    const ChatMessage theirs = message.toChatMessage("me", "partner");
    EXPECT_EQ(theirs.id, "safespace_55");
    EXPECT_EQ(theirs.senderId, "partner");
    EXPECT_EQ(theirs.recipientId, "me");
    EXPECT_TRUE(theirs.isSafespace);
    EXPECT_FALSE(theirs.encrypted);
    EXPECT_EQ(theirs.ratchetHeader, std::nullopt);
    EXPECT_EQ(theirs.senderDeviceId, std::nullopt);
    EXPECT_EQ(theirs.fileKey, "k");
    EXPECT_TRUE(theirs.isOneTime);
    EXPECT_EQ(theirs.sendStatus, SendStatus::sent);
    EXPECT_EQ(theirs.timestamp, message.timestamp);

    // The flag alone decides the direction: sender and recipient swap, with the same two arguments
    // passed in the same order.
    message.isMine = true;
    const ChatMessage mine = message.toChatMessage("me", "partner");
    EXPECT_EQ(mine.senderId, "me");
    EXPECT_EQ(mine.recipientId, "partner");
}

// The second argument becomes isMine. The one-time flags, file key and ratchet header are dropped,
// but deletedForAll and the message type survive.
TEST(SafeSpaceMessage, FromRouletteChat) {
    ChatMessage chat;
    chat.id = "12";
    chat.content = "https://m/img";
    chat.messageType = "IMAGE";
    chat.isOneTime = true;
    chat.isOneTimeViewed = true;
    chat.fileKey = "k";
    chat.encrypted = true;
    chat.ratchetHeader = "h";
    chat.senderDeviceId = "d";
    chat.deletedForAll = true;

    const SafeSpaceMessage message = SafeSpaceMessage::fromRouletteChat(chat, true);
    EXPECT_EQ(message.id, "roulette_12");
    EXPECT_TRUE(message.isMine);
    EXPECT_FALSE(message.isOneTime);
    EXPECT_FALSE(message.isOneTimeViewed);
    EXPECT_EQ(message.fileKey, std::nullopt);
    EXPECT_FALSE(message.encrypted);
    EXPECT_EQ(message.ratchetHeader, std::nullopt);
    // The sender device is kept here although toChatMessage clears it; the file key is treated the
    // other way round.
    EXPECT_EQ(message.senderDeviceId, "d");
    EXPECT_TRUE(message.isRouletteHistory);
    EXPECT_TRUE(message.deletedForAll);
    EXPECT_EQ(message.messageType, "IMAGE");
}

// Leaving fileKey out keeps "k", while passing an empty optional clears it. copyWith thus tells
// "not given" from "given as nothing", which a single optional could not express.
TEST(SafeSpaceMessage, CopyWithFileKeyRules) {
    SafeSpaceMessage message;
    message.fileKey = "k";
    EXPECT_EQ(message.copyWith({.isRead = true}).fileKey, "k");
    EXPECT_EQ(message.copyWith({.fileKey = std::optional<QString>()}).fileKey, std::nullopt);
    EXPECT_EQ(message.copyWith({.content = "x"}).content, "x");
}

TEST(Match, ReadsWithDefaults) {
    const Match match = Match::fromJson(parse(R"({"matched_at":"2026-01-01T10:00:00Z"})"), kDevice);
    EXPECT_EQ(match.unreadCount, 0);
    EXPECT_EQ(match.partnerUuid, "");
    EXPECT_FALSE(match.lastMessage);
    EXPECT_FALSE(match.profile);
    EXPECT_FALSE(match.revealPending);
    // The unread_count is valid; the missing matched_at is what throws, as it is the one required
    // key.
    EXPECT_THROW(Match::fromJson(parse(R"({"unread_count":2})"), kDevice), JsonTypeError);
}

// The device id is handed on to the last message, whose envelope for dev-me supplies the content
// "c".
TEST(Match, ReadsEveryKey) {
    const Match match = Match::fromJson(
        parse(R"({"partner_uuid":"u","partner_nickname":"Fox","partner_image_url":"https://i","is_partner_online":true,
                  "last_message":{"id":1,"is_mine":true,"timestamp":"2026-01-01T10:00:00Z",
                                  "envelopes":[{"device_id":"dev-me","ciphertext":"c"}]},
                  "unread_count":3,"matched_at":"2026-01-01T09:00:00Z",
                  "profile":{"name":"Lena","age":29,"image_url":"https://p","is_fallback":false},
                  "reveal_pending":true,"partner_identity_uuid":"id-7"})"),
        kDevice);
    EXPECT_EQ(match.partnerImageUrl, "https://i");
    EXPECT_TRUE(match.isPartnerOnline);
    // Stops the test here when there is no message, since the next lines dereference it.
    ASSERT_TRUE(match.lastMessage);
    EXPECT_EQ(match.lastMessage->content, "c");
    EXPECT_TRUE(match.lastMessage->encrypted);
    EXPECT_EQ(match.unreadCount, 3);
    EXPECT_EQ(match.profile, (RevealProfile{"Lena", 29, "https://p"}));
    EXPECT_EQ(match.partnerIdentityUuid, "id-7");
}

class MatchRejects : public testing::TestWithParam<BadRecord> {};

TEST_P(MatchRejects, FailsTheWholeRecord) {
    EXPECT_THROW(Match::fromJson(parse(GetParam().json), kDevice), JsonTypeError) << GetParam().why;
}

// Gives each case a valid matched_at, so that only the key named in the case can fail.
#define AT R"("matched_at":"2026-01-01T09:00:00Z")"
// Errors inside nested objects fail the match too: a last_message without a timestamp is refused,
// though a match with no last_message at all is fine.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchRejects,
    testing::Values(BadRecord{"partner_uuid number", "{" AT R"(,"partner_uuid":1})"},
                    BadRecord{"nickname bool", "{" AT R"(,"partner_nickname":true})"},
                    BadRecord{"image number", "{" AT R"(,"partner_image_url":1})"},
                    BadRecord{"online text", "{" AT R"(,"is_partner_online":"true"})"},
                    BadRecord{"last message text", "{" AT R"(,"last_message":"hi"})"},
                    BadRecord{"last message without time", "{" AT R"(,"last_message":{"id":"1"}})"},
                    BadRecord{"unread text", "{" AT R"(,"unread_count":"3"})"},
                    BadRecord{"matched_at number", R"({"matched_at":1})"},
                    BadRecord{"profile list", "{" AT R"(,"profile":[]})"},
                    BadRecord{"profile age text", "{" AT R"(,"profile":{"age":"29"}})"},
                    BadRecord{"profile fallback text", "{" AT R"(,"profile":{"is_fallback":"no"}})"},
                    BadRecord{"reveal text", "{" AT R"(,"reveal_pending":1})"},
                    BadRecord{"identity uuid number", "{" AT R"(,"partner_identity_uuid":5})"}));
#undef AT

// The profile name is shown only once revealPending is false; until then the nickname stands in,
// even with a profile present. The reveal does not overwrite partnerNickname, so it remains as the
// fallback for a profile without a name.
TEST(Match, DisplayName) {
    Match match;
    match.partnerNickname = "Fox";
    EXPECT_EQ(match.displayName(), "Fox");
    match.profile = RevealProfile{"Lena", std::nullopt, std::nullopt};
    match.revealPending = true;
    EXPECT_EQ(match.displayName(), "Fox");
    const Match revealed = match.copyWith({.revealPending = false});
    EXPECT_EQ(revealed.displayName(), "Lena");
    EXPECT_EQ(revealed.partnerNickname, "Fox");
    Match unnamed = revealed;
    unnamed.profile = RevealProfile{QString(""), std::nullopt, std::nullopt};
    EXPECT_EQ(unnamed.displayName(), "Fox");

    SafeSpaceMessage last;
    last.id = "9";
    EXPECT_EQ(match.copyWith({.lastMessage = last}).lastMessage->id, "9");
    // copyWith returned new objects above, so match itself still has its reveal pending.
    EXPECT_TRUE(match.copyWith({.lastMessage = last}).revealPending);
}

} // namespace
