/*
 * Tests the account services against a local HTTP server with canned answers, along with the
 * values they read and send. The parsing and naming tests need no server and work on JSON or plain
 * structs. The service tests set an answer, run the coroutine to its end and then look at both the
 * result and the request the server recorded. The last tests cover the chat excerpt that can be
 * attached to a report.
 */
#include <gtest/gtest.h>

#include "data/services/account/blocked_user.h"
#include "data/services/account/device_service.h"
#include "data/services/account/report_context.h"
#include "data/services/account/report_service.h"
#include "data/services/api/fake_api_session.h"
#include "support/task_runner.h"
#include "util/chat_markers.h"

namespace cv {
namespace {

using test::Reply;
using test::TestRequest;
using test::TestResponse;

struct NameCase {
    const char *name;
    std::optional<QString> model;
    std::optional<QString> manufacturer;
    std::optional<QString> platform;
    QString deviceId;
    QString expected;
};

class DeviceDisplayName : public ::testing::TestWithParam<NameCase> {};

// The name falls back step by step: manufacturer with model, model alone, platform, and finally
// the device id. An empty string counts as missing just like an absent value.
TEST_P(DeviceDisplayName, PicksTheMostTellingName) {
    const auto &c = GetParam();
    DeviceInfo device;
    device.deviceModel = c.model;
    device.deviceManufacturer = c.manufacturer;
    device.platform = c.platform;
    device.deviceId = c.deviceId;
    EXPECT_EQ(device.displayName(), c.expected);
}

// The manufacturer is not repeated when the model already begins with it, whatever the case:
// SAMSUNG matches Samsung. A long id is cut to its last six characters, so 0123456789 becomes
// …456789, while abcdef has just six and stays whole. The case names become test names, which is
// why they hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceDisplayName,
    ::testing::Values(NameCase{"ManufacturerAndModel", "Galaxy S24", "Samsung", {}, "d", "Samsung Galaxy S24"},
                      NameCase{
                          "ModelNamesManufacturer", "SAMSUNG Galaxy S24", "Samsung", {}, "d", "SAMSUNG Galaxy S24"},
                      NameCase{"ModelAlone", "ThinkPad", "", {}, "d", "ThinkPad"},
                      NameCase{"Platform", "", {}, "windows", "d", "Windows"},
                      NameCase{"LongId", {}, {}, {}, "0123456789", "…456789"},
                      NameCase{"ShortId", {}, {}, {}, "abcdef", "abcdef"}),
    [](const auto &info) { return std::string(info.param.name); });

// A time that cannot be read leaves the field empty, and null passes for an optional text. A
// missing device_id or a value of the wrong type throws, so the number 3 is not turned into a
// version. A missing is_current means false.
TEST(DeviceInfo, ReadsStrictlyWithLenientTimes) {
    const auto device = DeviceInfo::fromJson(parseJson(
        R"({"device_id":"d1","os_name":"Windows","created_at":"not a time","last_seen":"2026-01-02T03:04:05Z","app_version":null})"));
    EXPECT_EQ(device.deviceId, "d1");
    EXPECT_FALSE(device.createdAt.has_value());
    ASSERT_TRUE(device.lastSeen.has_value());
    EXPECT_FALSE(device.isCurrent);
    EXPECT_THROW(DeviceInfo::fromJson(parseJson(R"({"os_name":"x"})")), JsonTypeError);
    EXPECT_THROW(DeviceInfo::fromJson(parseJson(R"({"device_id":"d","app_version":3})")), JsonTypeError);
    EXPECT_THROW(DeviceInfo::fromJson(parseJson(R"({"device_id":"d","is_current":"yes"})")), JsonTypeError);
}

TEST(BlockedUser, RequiresIdAndNickname) {
    const auto user =
        BlockedUser::fromJson(parseJson(R"({"identity_uuid":"u","nickname":"N","gender":"D","image_urls":["a"]})"));
    EXPECT_EQ(user.gender, QString("D"));
    EXPECT_EQ(user.imageUrls, QStringList{"a"});
    EXPECT_THROW(BlockedUser::fromJson(parseJson(R"({"identity_uuid":"u"})")), JsonTypeError);
    // The elements of the list are checked as well: one number among the image addresses rejects
    // the whole user.
    EXPECT_THROW(BlockedUser::fromJson(parseJson(R"({"identity_uuid":"u","nickname":"N","image_urls":[1]})")),
                 JsonTypeError);
}

class AccountServicesTest : public ::testing::Test {
protected:
    // The answer holds for every later request until the next call replaces it. The handler copies
    // status and body because it runs after this function has returned.
    void answer(int status, QByteArray body = {}) {
        server.setHandler(
            [status, body](const TestRequest &, Reply reply) { reply(TestResponse::json(status, body)); });
    }
    // The server must be declared before the client, whose initialiser uses it. Members are
    // destroyed in reverse, so the client also goes first.
    test::TestHttpServer server;
    std::shared_ptr<ApiClient> api = test::clientFor(server);
};

TEST_F(AccountServicesTest, DeviceServiceListsRevokesAndDeletes) {
    DeviceService devices(api);
    answer(200, R"([{"device_id":"a","is_current":true},{"device_id":"b"}])");
    const auto list = test::runTask(devices.listDevices());
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[0].isCurrent);
    EXPECT_EQ(list[1].deviceId, "b");
    answer(500);
    // On a failure listDevices gives an empty list, whereas fetchDevices below gives no value at
    // all.
    EXPECT_TRUE(test::runTask(devices.listDevices()).isEmpty());
    // The screens tell a refused list from an empty one.
    answer(500);
    EXPECT_FALSE(test::runTask(devices.fetchDevices()).has_value());
    answer(200, "[]");
    const std::optional<QList<DeviceInfo>> none = test::runTask(devices.fetchDevices());
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
    answer(204);
    EXPECT_TRUE(test::runTask(devices.revokeDevice("a b")));
    // The space in the id must reach the server as %20. This looks at the raw target, since the
    // encoding is what matters here.
    EXPECT_EQ(server.requests().last().target, "/api/v1/devices/a%20b");
    EXPECT_TRUE(test::runTask(devices.deleteAccount()));
    EXPECT_EQ(server.requests().last().path, "/api/v1/users/me");
    // Revoking succeeds on the 204 above but not on a 200, so success is tied to the status and
    // not to the 2xx range.
    answer(200);
    EXPECT_FALSE(test::runTask(devices.revokeDevice("a")));
}

TEST_F(AccountServicesTest, ReportCarriesOnlyWhatIsGivenInOrder) {
    ReportService reports(api);
    answer(201);
    // The empty comment and context are left out of the body just like absent ones. The comparison
    // is with the exact text, so the order of the keys counts too, and it differs from the order
    // of the arguments.
    EXPECT_TRUE(test::runTask(
        reports.submitReport(QString(""), ReportReason::childSexualAbuse, QString("ident"), "user-1", QString(""))));
    EXPECT_EQ(server.requests().last().body,
              R"({"reported_user_uuid":"user-1","reported_identity_uuid":"ident","reason":"CSAM"})");
    EXPECT_TRUE(test::runTask(
        reports.submitReport(QString("rude"), ReportReason::other, std::nullopt, "user-2", QString("Me: hi"))));
    EXPECT_EQ(server.requests().last().body,
              R"({"reported_user_uuid":"user-2","reason":"OTHER","comment":"rude","attached_context":"Me: hi"})");
    // Submitting accepts 201 and 204 but takes 200 for a failure.
    answer(200);
    EXPECT_FALSE(test::runTask(reports.submitReport(std::nullopt, ReportReason::spam, std::nullopt, "u")));
    answer(204);
    EXPECT_TRUE(test::runTask(reports.submitReport(std::nullopt, ReportReason::spam, std::nullopt, "u")));
}

// The codes are what a report sends as its reason, so a changed code changes the request. The
// order of values() is fixed here for both lists.
TEST(ReportReason, CodesAndLabelsInOrder) {
    QStringList codes;
    QStringList labels;
    for (const auto reason : report_reason::values()) {
        codes << report_reason::code(reason);
        labels << report_reason::label(reason);
    }
    EXPECT_EQ(codes, (QStringList{"HARASSMENT", "SEXUAL_CONTENT", "CSAM", "HATE_SPEECH", "SPAM", "SCAM", "OTHER"}));
    EXPECT_EQ(labels, (QStringList{"Harassment", "Sexual content", "Child sexual abuse", "Hate speech", "Spam", "Scam",
                                   "Other"}));
}

// Takes whole seconds and stores milliseconds, so that second 3 becomes 3000.
ChatMessage chatMessage(const QString &sender, qint64 second, const QString &content, const QString &type = "TEXT") {
    ChatMessage message;
    message.senderId = sender;
    message.timestamp = DateTime::fromMs(second * 1000, true);
    message.content = content;
    message.messageType = type;
    return message;
}

// The 25 messages go in newest first. The newest twenty are m25 down to m6, and the excerpt turns
// them round. Odd numbers are from me, so it starts with "Ash: m6" and ends with "Me: m25".
TEST(ReportContext, NewestTwentyReadableLinesOldestFirst) {
    QList<ChatMessage> messages;
    for (int i = 25; i >= 1; --i)
        messages << chatMessage(i % 2 ? "me" : "them", i, QStringLiteral("m%1").arg(i));
    const auto excerpt = ReportContext::fromChatMessages(messages, "me", "Ash");
    ASSERT_TRUE(excerpt.has_value());
    const QStringList lines = excerpt->split('\n');
    ASSERT_EQ(lines.size(), 20);
    EXPECT_EQ(lines.first(), "Ash: m6");
    EXPECT_EQ(lines.last(), "Me: m25");
}

// Blank texts and the marker for an undecryptable message give no line. An image or voice message
// is named by its type whatever its content, and "  hi  " is trimmed. The input is oldest first
// here and newest first in the test above, yet both excerpts run oldest first.
TEST(ReportContext, MediaLabelsAndSkippedTexts) {
    const QList<ChatMessage> messages{
        chatMessage("them", 1, "  "), chatMessage("me", 2, ChatMarkers::kOwnUndecryptable),
        chatMessage("them", 3, "x", "IMAGE"), chatMessage("me", 4, "", "VOICE"), chatMessage("them", 5, "  hi  ")};
    EXPECT_EQ(ReportContext::fromChatMessages(messages, "me", "Ash"),
              QString("Ash: [image]\nMe: [voice message]\nAsh: hi"));
    // With no readable line left there is no excerpt at all, rather than an empty text.
    EXPECT_FALSE(ReportContext::fromChatMessages({messages[0], messages[1]}, "me", "Ash").has_value());
    // These messages carry isMine instead of a sender id to compare, so no own id is passed. The
    // partner's undecryptable message is skipped here too.
    SafeSpaceMessage mine;
    mine.isMine = true;
    mine.content = "hello";
    SafeSpaceMessage theirs;
    theirs.content = ChatMarkers::kPartnerUndecryptable;
    EXPECT_EQ(ReportContext::fromSafespaceMessages({mine, theirs}, "Kim"), QString("Me: hello"));
}

} // namespace
} // namespace cv
