/*
 * Checks how chat messages move between JSON and ChatMessage, along with their reactions, reply
 * previews, envelopes and chat list entries. The server reader picks the envelope addressed to one
 * device and takes the content and encryption state from it, while the store reader takes back the
 * form that toJson writes. Both reject a whole record with JsonTypeError when a required key is
 * missing or a checked value has the wrong type. The remaining tests cover temporary ids,
 * equality, copying with changes, and a cache round trip of a chat list entry.
 */
#include <gtest/gtest.h>

#include "domain/models/chat_message.h"
#include "domain/models/chat_partner.h"
#include "domain/models/device_id_source.h"
#include "domain/models/message_envelope.h"

using namespace cv;

namespace {

// Takes the text up to its terminating null byte, so the inputs have to be ordinary C strings.
Json parse(const char *text) { return parseJson(QByteArray(text)); }
// The device id that the server-form tests read as. It matches the "dev-me" envelopes in their
// JSON.
const std::optional<QString> kDevice = QStringLiteral("dev-me");

// Local-store forms written back byte for byte: UTC and local times, with
// and without microseconds, every optional value set and absent. (The store
// form does not read back the encryption state, header or sender device.)
const char *const kStoreForms[] = {
    R"({"id":"101","sender_id":"1","recipient_id":"2","content":"hi","timestamp":"2026-01-01T12:00:00.000Z",)"
    R"("is_read":true,"message_type":"TEXT","reply_to_id":null,"reply_to":null,"is_one_time":false,)"
    R"("is_one_time_viewed":false,"reactions":[],"encrypted":false,"ratchet_header":null,"sender_device_id":null,)"
    R"("send_status":"sent","file_key":null,"edited_at":null,"deleted_for_all":false})",
    R"({"id":"1767225600000","sender_id":"1","recipient_id":"2","content":"https://m/1","timestamp":)"
    R"("2026-01-01T12:00:00.123456","is_read":false,"message_type":"IMAGE","reply_to_id":"99","reply_to":{"id":"99",)"
    R"("content":"q","message_type":"VOICE","sender_id":"2","encrypted":true,"deleted":false},"is_one_time":true,)"
    R"("is_one_time_viewed":true,"reactions":[{"emoji":"👍","count":2,"is_mine":true}],"encrypted":false,)"
    R"("ratchet_header":null,"sender_device_id":null,"send_status":"failed","file_key":"a2V5",)"
    R"("edited_at":"2026-01-01T12:05:00.500Z","deleted_for_all":true})",
    R"({"id":"5","sender_id":"2","recipient_id":"1","content":"","timestamp":"2025-06-30T23:59:59.999",)"
    R"("is_read":false,"message_type":"VOICE","reply_to_id":null,"reply_to":null,"is_one_time":false,)"
    R"("is_one_time_viewed":false,"reactions":[],"encrypted":false,"ratchet_header":null,"sender_device_id":null,)"
    R"("send_status":"sending","file_key":null,"edited_at":"2025-07-01T00:00:00.000001","deleted_for_all":false})",
};

// Each parameter is one complete record, so a failure points to a single stored form.
class StoreRoundTrip : public testing::TestWithParam<const char *> {};

TEST_P(StoreRoundTrip, WritesTheFormItRead) {
    const QByteArray text(GetParam());
    // Comparing text and not parsed JSON also pins the key order, nulls written out instead of
    // left out, and the digits of each time: ".123456" without a zone must keep all six digits and
    // gain no "Z". Both sides become std::string so that a failure prints readable text.
    EXPECT_EQ(dumpJson(ChatMessage::fromStoreJson(parseJson(text)).toJson()).toStdString(), text.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Forms, StoreRoundTrip, testing::ValuesIn(kStoreForms));

// Holds a foreign envelope, an entry that is not an object, and two envelopes for "dev-me", of
// which only the first has a header. The id is a number, as the server form allows.
const char *const kServerMessage =
    R"({"id":17,"sender_id":"1","recipient_id":"2","timestamp":"2026-01-01T12:00:00Z","sender_device_id":"dev-x",)"
    R"("envelopes":[{"device_id":"dev-other","ciphertext":"c1","ratchet_header":"h1"},"junk",)"
    R"({"device_id":"dev-me","ciphertext":"c2","ratchet_header":"h2"},{"device_id":"dev-me","ciphertext":"c3"}]})";

TEST(ChatMessageServerForm, PicksThisDevicesEnvelope) {
    const ChatMessage message = ChatMessage::fromJson(parse(kServerMessage), kDevice);
    // The numeric id 17 is turned into text.
    EXPECT_EQ(message.id, "17");
    // The first envelope that fits wins: "c1" belongs to another device, "junk" is passed over
    // without an error, and "c3" comes too late.
    EXPECT_EQ(message.content, "c2");
    EXPECT_EQ(message.ratchetHeader, "h2");
    // The record has no "encrypted" key; the flag follows from having found an envelope.
    EXPECT_TRUE(message.encrypted);
    EXPECT_EQ(message.senderDeviceId, "dev-x");
    // The server form carries no send status, and a message that came from there counts as sent.
    EXPECT_EQ(message.sendStatus, SendStatus::sent);
    EXPECT_FALSE(message.isSafespace);
    EXPECT_EQ(message.fileKey, std::nullopt);
    EXPECT_TRUE(message.timestamp.isUtc());
}

TEST(ChatMessageServerForm, NoEnvelopeForThisDevice) {
    const ChatMessage message = ChatMessage::fromJson(parse(kServerMessage), QStringLiteral("dev-third"));
    // A message not addressed to this device is still returned, with empty content and not marked
    // as encrypted, instead of being rejected.
    EXPECT_EQ(message.content, "");
    EXPECT_FALSE(message.encrypted);
    EXPECT_EQ(message.ratchetHeader, std::nullopt);
}

TEST(ChatMessageServerForm, UnknownDeviceMatchesOnlyEnvelopeWithoutDeviceId) {
    const Json json = parse(R"({"sender_id":"1","recipient_id":"2","timestamp":"2026-01-01T12:00:00Z",
        "envelopes":[{"device_id":"dev-me","ciphertext":"c1"},{"device_id":null,"ciphertext":"c2"}]})");
    // An unknown own id is compared like a value: it fits the envelope whose device_id is null and
    // not simply the first one in the list.
    EXPECT_EQ(ChatMessage::fromJson(json, std::nullopt).content, "c2");
    EXPECT_EQ(ChatMessage::fromJson(json, kDevice).content, "c1");
    EXPECT_EQ(ChatMessage::fromJson(json).id, "") << "a message without id gets the empty id";
}

TEST(ChatMessageServerForm, DefaultReaderUsesInstalledDeviceId) {
    // The source is global to the process, so it must be uninstalled again before the test ends,
    // or later calls of fromJson without a device id would pick up "dev-me".
    DeviceIdSource::install([] { return std::optional<QString>("dev-me"); });
    EXPECT_EQ(ChatMessage::fromJson(parse(kServerMessage)).content, "c2");
    DeviceIdSource::install({});
    EXPECT_EQ(DeviceIdSource::current(), std::nullopt);
    // With no device id known, none of the envelopes fits, since each one in this message names a
    // device.
    EXPECT_EQ(ChatMessage::fromJson(parse(kServerMessage)).content, "");
}

TEST(ChatMessageServerForm, TombstoneIsNeverEncrypted) {
    const ChatMessage message = ChatMessage::fromJson(
        parse(R"({"sender_id":"1","recipient_id":"2","timestamp":"2026-01-01T12:00:00Z","deleted_for_all":true,
                  "envelopes":[{"device_id":"dev-me","ciphertext":"c"}]})"),
        kDevice);
    EXPECT_EQ(message.content, "c");
    // The ciphertext is still copied into the content. Only the flag is forced off, so it does not
    // say by itself whether an envelope was found.
    EXPECT_FALSE(message.encrypted);
    EXPECT_TRUE(message.deletedForAll);
}

TEST(ChatMessageServerForm, ReadsOptionalKeys) {
    const ChatMessage message = ChatMessage::fromJson(
        parse(R"({"sender_id":"1","recipient_id":"2","timestamp":"2026-01-01T12:00:00.250+02:00","reply_to_id":5,
                  "reply_to":{"id":5},"reactions":[{"emoji":"x"},"skip",{"emoji":"y","count":3,"is_mine":true}],
                  "edited_at":"2026-01-01T13:00:00Z","is_one_time":true,"message_type":"IMAGE"})"),
        kDevice);
    // The offset is applied and the result is kept in UTC: 12:00:00.250 at +02:00 becomes
    // 10:00:00.250Z.
    EXPECT_EQ(message.timestamp.toIso8601(), "2026-01-01T10:00:00.250Z");
    // Numeric ids become text here too, both for the reply reference and inside the preview.
    EXPECT_EQ(message.replyToId, "5");
    ASSERT_TRUE(message.replyTo);
    EXPECT_EQ(message.replyTo->messageType, "TEXT");
    EXPECT_EQ(message.replyTo->id, "5");
    // The list has three entries, and the plain text "skip" is dropped without failing the
    // message.
    ASSERT_EQ(message.reactions.size(), 2);
    // A reaction without a count stands for one.
    EXPECT_EQ(message.reactions[0].count, 1);
    EXPECT_EQ(message.reactions[1], (MessageReaction{"y", 3, true}));
    EXPECT_TRUE(message.isOneTime);
    EXPECT_EQ(message.messageType, "IMAGE");
}

// One malformed record and the reason it is bad. The reason is printed when the expected exception
// does not come.
struct BadMessage {
    const char *why;
    const char *json;
};

// The server and store readers have separate fixtures, because a value list is bound to a fixture
// and the two readers reject different records.
class ChatMessageServerRejects : public testing::TestWithParam<BadMessage> {};

TEST_P(ChatMessageServerRejects, FailsTheWholeRecord) {
    // A key that may be left out must still have the right type when it is there. The wrong value
    // is not replaced by a default.
    EXPECT_THROW(ChatMessage::fromJson(parse(GetParam().json), kDevice), JsonTypeError) << GetParam().why;
}

// The valid required keys without braces. It is a macro because only literals join at compile
// time: "{" BASE R"(,"is_read":"yes"})" gives a message whose single fault is is_read, so the case
// cannot pass for another reason.
#define BASE R"("sender_id":"1","recipient_id":"2","timestamp":"2026-01-01T12:00:00Z")"
// The first five cases spoil a required key, and those built on BASE spoil one optional key each.
// A numeric sender is refused although a numeric message id is accepted. The ciphertext case uses
// "dev-me" so that the faulty envelope is the one that gets read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatMessageServerRejects,
    testing::Values(BadMessage{"no sender", R"({"recipient_id":"2","timestamp":"2026-01-01T12:00:00Z"})"},
                    BadMessage{"no recipient", R"({"sender_id":"1","timestamp":"2026-01-01T12:00:00Z"})"},
                    BadMessage{"no time", R"({"sender_id":"1","recipient_id":"2"})"},
                    BadMessage{"bad time", R"({"sender_id":"1","recipient_id":"2","timestamp":"noon"})"},
                    BadMessage{"numeric sender", R"({"sender_id":1,"recipient_id":"2","timestamp":"2026-01-01"})"},
                    BadMessage{"is_read text", "{" BASE R"(,"is_read":"yes"})"},
                    BadMessage{"message_type number", "{" BASE R"(,"message_type":1})"},
                    BadMessage{"reply_to list", "{" BASE R"(,"reply_to":[]})"},
                    BadMessage{"reply_to field", "{" BASE R"(,"reply_to":{"deleted":1}})"},
                    BadMessage{"is_one_time number", "{" BASE R"(,"is_one_time":0})"},
                    BadMessage{"is_one_time_viewed text", "{" BASE R"(,"is_one_time_viewed":"false"})"},
                    BadMessage{"reactions object", "{" BASE R"(,"reactions":{"emoji":"x"}})"},
                    BadMessage{"reaction without emoji", "{" BASE R"(,"reactions":[{"count":2}]})"},
                    BadMessage{"reaction count text", "{" BASE R"(,"reactions":[{"emoji":"x","count":"2"}]})"},
                    BadMessage{"envelopes object", "{" BASE R"(,"envelopes":{}})"},
                    BadMessage{"own ciphertext number",
                               "{" BASE R"(,"envelopes":[{"device_id":"dev-me","ciphertext":5}]})"},
                    BadMessage{"sender_device_id number", "{" BASE R"(,"sender_device_id":3})"},
                    BadMessage{"edited_at number", "{" BASE R"(,"edited_at":3})"},
                    BadMessage{"deleted_for_all text", "{" BASE R"(,"deleted_for_all":"true"})"},
                    BadMessage{"not an object", R"([1,2])"}));

class ChatMessageStoreRejects : public testing::TestWithParam<BadMessage> {};

TEST_P(ChatMessageStoreRejects, FailsTheWholeRecord) {
    EXPECT_THROW(ChatMessage::fromStoreJson(parse(GetParam().json)), JsonTypeError) << GetParam().why;
}

// The store reader is stricter about the id than the server reader: it must be present and must be
// text, where the server form accepts 17 or no id at all.
INSTANTIATE_TEST_SUITE_P(Cases, ChatMessageStoreRejects,
                         testing::Values(BadMessage{"no id", "{" BASE "}"},
                                         BadMessage{"numeric id", R"({"id":5,)" BASE "}"},
                                         BadMessage{"content number", R"({"id":"5",)" BASE R"(,"content":5})"},
                                         BadMessage{"file_key number", R"({"id":"5",)" BASE R"(,"file_key":5})"},
                                         BadMessage{"bad edit time", R"({"id":"5",)" BASE R"(,"edited_at":"later"})"}));
#undef BASE

TEST(ChatMessageStoreForm, SendStatusAndUnreadKeys) {
    // The status is pasted in as raw JSON, so a caller passes quotes for text and can also pass a
    // bare number or null. The joined string lives until the whole expression ends, so c_str()
    // stays valid while it is parsed.
    auto read = [](const char *status) {
        return ChatMessage::fromStoreJson(
            parse((std::string(R"({"id":"1","sender_id":"1","recipient_id":"2","timestamp":"2026-01-01T00:00:00Z",)"
                               R"("encrypted":true,"ratchet_header":"h","sender_device_id":"d","send_status":)") +
                   status + "}")
                      .c_str()));
    };
    EXPECT_EQ(read("\"failed\"").sendStatus, SendStatus::failed);
    EXPECT_EQ(read("\"sending\"").sendStatus, SendStatus::sending);
    // The match is exact, so other capitals count as an unknown status and fall back to sent.
    EXPECT_EQ(read("\"FAILED\"").sendStatus, SendStatus::sent);
    // Send status is the lenient key: a wrong type gives sent instead of rejecting the record.
    EXPECT_EQ(read("2").sendStatus, SendStatus::sent);
    EXPECT_EQ(read("null").sendStatus, SendStatus::sent);
    const ChatMessage message = read("\"sent\"");
    // The record says true, "h" and "d" for these three, yet none of them reaches the message.
    EXPECT_FALSE(message.encrypted);
    EXPECT_EQ(message.ratchetHeader, std::nullopt);
    EXPECT_EQ(message.senderDeviceId, std::nullopt);
    EXPECT_EQ(message.messageType, "TEXT");
    // This text carries the type name and is not the bare "failed" that the store form uses, so
    // the two cannot be swapped.
    EXPECT_EQ(send_status::toString(SendStatus::failed), "SendStatus.failed");
}

TEST(ChatMessage, TemporaryIds) {
    // The id has to be a number above 1000000000000, and that value itself is still not temporary.
    // A minus sign, letters and the empty id give false, and so do twenty nines, which do not fit
    // into 64 bits.
    const std::pair<const char *, bool> cases[] = {{"1700000000000", true},
                                                   {"1000000000001", true},
                                                   {"1000000000000", false},
                                                   {"42", false},
                                                   {"abc", false},
                                                   {"", false},
                                                   {"-1700000000000", false},
                                                   {"99999999999999999999", false}};
    for (const auto &[id, temporary] : cases) {
        ChatMessage message;
        message.id = id;
        EXPECT_EQ(message.isTemporary(), temporary) << id;
    }
}

TEST(ChatMessage, EqualityUsesIdAndBothParties) {
    ChatMessage a;
    a.id = "1";
    a.senderId = "s";
    a.recipientId = "r";
    ChatMessage b = a;
    b.content = "other";
    // The content differs and the messages are still equal, so an edit cannot be noticed by
    // comparing messages; the fields have to be compared.
    EXPECT_EQ(a, b);
    // Equal messages must hash alike, or lookups in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(a), qHash(b));
    b.recipientId = "r2";
    EXPECT_NE(a, b);
    a.messageType = "TEXT";
    a.content = "hello";
    EXPECT_EQ(a.toString(), "ChatMessage(id: 1, from: s, type: TEXT, content: hello)");
}

TEST(ChatMessage, CopyWithKeepsOrReplaces) {
    ChatMessage message;
    message.id = "1";
    message.fileKey = "k";
    message.content = "c";
    message.editedAt = DateTime::fromMs(1000, true);

    // With no field set, each value is carried over, including the optional ones.
    const ChatMessage same = message.copyWith({});
    EXPECT_EQ(same.fileKey, "k");
    EXPECT_EQ(same.editedAt, message.editedAt);

    // Leaving fileKey out means "keep", so removing the key needs a marker value of its own.
    const ChatMessage cleared = message.copyWith({.fileKey = ChatMessage::clearedFileKey()});
    EXPECT_EQ(cleared.fileKey, std::nullopt);
    EXPECT_EQ(cleared.content, "c");

    // Designated initializers have to follow the order in which the members are declared, so a new
    // field must be put in its proper place here.
    const ChatMessage changed = message.copyWith({.content = "d",
                                                  .deletedForAll = true,
                                                  .editedAt = DateTime::fromMs(2000, true),
                                                  .encrypted = true,
                                                  .fileKey = QStringLiteral("k2"),
                                                  .isOneTimeViewed = true,
                                                  .isRead = true,
                                                  .reactions = QList<MessageReaction>{{"x", 1, false}},
                                                  .sendStatus = SendStatus::failed});
    EXPECT_EQ(changed.content, "d");
    EXPECT_TRUE(changed.deletedForAll);
    EXPECT_EQ(changed.editedAt, DateTime::fromMs(2000, true));
    EXPECT_TRUE(changed.encrypted);
    EXPECT_EQ(changed.fileKey, "k2");
    EXPECT_TRUE(changed.isOneTimeViewed);
    EXPECT_TRUE(changed.isRead);
    EXPECT_EQ(changed.reactions.size(), 1);
    EXPECT_EQ(changed.sendStatus, SendStatus::failed);
    EXPECT_EQ(changed.id, "1");
}

TEST(MessageRecords, ReactionAndReplyForms) {
    const QByteArray reaction = R"({"emoji":"🔥","count":4,"is_mine":false})";
    EXPECT_EQ(dumpJson(MessageReaction::fromJson(parseJson(reaction)).toJson()), reaction);
    // A null list reads as no reactions, while a value of another type is an error.
    EXPECT_TRUE(MessageReaction::listFromJson(Json(nullptr)).isEmpty());
    EXPECT_THROW(MessageReaction::listFromJson(Json("x")), JsonTypeError);

    const QByteArray reply =
        R"({"id":"3","content":"c","message_type":"IMAGE","sender_id":"s","encrypted":true,"deleted":true})";
    EXPECT_EQ(dumpJson(ReplyPreview::fromJson(parseJson(reply)).toJson()), reply);
    // All fields of a preview have defaults, so even an empty object is accepted. A field of the
    // wrong type, as in the next check, is not.
    EXPECT_EQ(dumpJson(ReplyPreview::fromJson(parse("{}")).toJson()),
              R"({"id":"","content":"","message_type":"TEXT","sender_id":"","encrypted":false,"deleted":false})");
    EXPECT_THROW(ReplyPreview::fromJson(parse(R"({"content":1})")), JsonTypeError);

    // Filled by position: device id, ciphertext, ratchet header. Reordering the members would swap
    // the values without a compile error, as all three are given as text.
    const MessageEnvelope envelope{"d", "c", "h"};
    EXPECT_EQ(dumpJson(envelope.toJson()), R"({"device_id":"d","ciphertext":"c","ratchet_header":"h"})");
}

TEST(ChatPartner, CacheRoundTripKeepsMetadataNotContent) {
    const ChatPartner entry = ChatPartner::fromJson(
        parse(R"({"partner":{"id":"2","nickname":"Nia"},"last_message":{"id":"9","sender_id":"2","recipient_id":"1",
                  "timestamp":"2026-01-01T12:00:00Z","sender_device_id":"d2","is_read":true,
                  "envelopes":[{"device_id":"dev-me","ciphertext":"c","ratchet_header":"h"}]}})"),
        kDevice);
    EXPECT_TRUE(entry.lastMessage.encrypted);
    ChatPartner decrypted = entry;
    // Stands for what a client holds after decryption: readable content with the encrypted flag
    // cleared. This is the state that gets cached.
    decrypted.lastMessage = entry.lastMessage.copyWith({.content = "hello", .encrypted = false});

    const QByteArray cached = dumpJson(decrypted.toJson());
    // The cached form is read with the same reader as the server form, so toJson of a chat entry
    // has to write what that reader understands.
    const ChatPartner back = ChatPartner::fromJson(parseJson(cached), kDevice);
    // Equality passes although the content differs, "c" in one and empty in the other, so the
    // fields are checked singly below.
    EXPECT_EQ(back, entry);
    EXPECT_EQ(back.partner.nickname, "Nia");
    EXPECT_EQ(back.lastMessage, entry.lastMessage);
    // Neither the decrypted "hello" nor the ciphertext "c" comes back from the cache.
    EXPECT_EQ(back.lastMessage.content, "");
    EXPECT_FALSE(back.lastMessage.encrypted);
    EXPECT_EQ(back.lastMessage.ratchetHeader, std::nullopt);
    EXPECT_TRUE(back.lastMessage.isRead);
    // The sender device survives this round trip, unlike the one through the message store form.
    EXPECT_EQ(back.lastMessage.senderDeviceId, "d2");
    EXPECT_EQ(back.lastMessage.timestamp, entry.lastMessage.timestamp);
    // The written form is stable from the first cache write on.
    EXPECT_EQ(dumpJson(back.toJson()), dumpJson(ChatPartner{back.partner, back.lastMessage}.toJson()));
    EXPECT_EQ(back.toString(), "ChatPartner(partner: Nia)");

    // An entry needs both halves in a valid form. A bad partner or a missing last message rejects
    // it as a whole, and no half-filled entry is returned.
    EXPECT_THROW(ChatPartner::fromJson(parse(R"({"partner":{}})"), kDevice), JsonTypeError);
    EXPECT_THROW(ChatPartner::fromJson(parse(R"({"partner":"x","last_message":{}})"), kDevice), JsonTypeError);
}

} // namespace
