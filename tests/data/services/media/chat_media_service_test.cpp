// The media service against a scripted server: the exact request it sends and
// its reading of every kind of answer.

#include <gtest/gtest.h>

#include "data/services/api/fake_api_session.h"
#include "data/services/media/chat_media_service.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using test::TestResponse;

class ChatMediaServiceTest : public ::testing::Test {
protected:
    // Every request is answered with `answer`.
    void answerWith(TestResponse answer) {
        server.setHandler([answer](const test::TestRequest &, test::Reply reply) { reply(answer); });
    }

    std::string failureOf(QCoro::Task<void> &&task) {
        try {
            test::runTask(std::move(task));
        } catch (const std::exception &error) {
            return error.what();
        }
        return "<succeeded>";
    }

    test::TestHttpServer server;
    ChatMediaService media{test::clientFor(server)};
};

TEST_F(ChatMediaServiceTest, UploadSendsOneOpaqueFilePartAndAnswersTheUrl) {
    answerWith(TestResponse::json(200, R"({"url":"http://media.example/api/v1/media/abc"})"));
    const QByteArray cipher("\x00\x01\r\n--\xff ciphertext", 17);
    EXPECT_EQ(test::runTask(media.uploadEncryptedBytes(cipher, QStringLiteral("voice.m4a"))),
              "http://media.example/api/v1/media/abc");

    ASSERT_EQ(server.requests().size(), 1);
    const test::TestRequest &request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/v1/chat/media/upload");
    EXPECT_EQ(request.header("Authorization"), "Bearer token");
    EXPECT_EQ(request.header("X-Device-Id"), "device-1");
    const auto parts = test::parseMultipart(request);
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].name, "file");
    EXPECT_EQ(parts[0].fileName, "voice.m4a");
    EXPECT_EQ(parts[0].contentType, "application/octet-stream");
    EXPECT_EQ(parts[0].body, cipher);
}

TEST_F(ChatMediaServiceTest, UploadAnswersOtherThanAUrlUnder200Fail) {
    struct Case {
        TestResponse answer;
        std::string failure; // empty: the answer does not read
    };
    const std::vector<Case> cases = {
        {TestResponse::json(201, R"({"url":"http://x/1"})"), R"(Encrypted upload failed: 201 {"url":"http://x/1"})"},
        {{500, {}, "storage down"}, "Encrypted upload failed: 500 storage down"},
        {{401, {}, ""}, "Encrypted upload failed: 401 "},
        {TestResponse::json(200, "{}"), ""},
        {TestResponse::json(200, R"({"url":7})"), ""},
        {TestResponse::json(200, R"(["http://x/1"])"), ""},
        {{200, {}, "not json"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.body.toStdString());
        answerWith(c.answer);
        try {
            const QString url = test::runTask(media.uploadEncryptedBytes("bytes", "a.jpg"));
            ADD_FAILURE() << "answered " << url.toStdString();
        } catch (const JsonTypeError &error) {
            EXPECT_TRUE(c.failure.empty()) << error.what();
        } catch (const std::exception &error) {
            EXPECT_EQ(error.what(), c.failure);
        }
    }
    EXPECT_EQ(server.requests().size(), cases.size()) << "a multipart upload is never repeated";
}

TEST_F(ChatMediaServiceTest, ViewedMarksSucceedOn200And204Only) {
    struct Case {
        bool safespace;
        int status;
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {false, 200, "<succeeded>"},
        {false, 204, "<succeeded>"},
        {false, 201, "Failed to mark message viewed: 201"},
        {false, 404, "Failed to mark message viewed: 404"},
        {true, 200, "<succeeded>"},
        {true, 204, "<succeeded>"},
        {true, 403, "Failed to mark SafeSpace message viewed: 403"},
        {true, 500, "Failed to mark SafeSpace message viewed: 500"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.safespace ? "safespace " : "chat ") << c.status);
        answerWith({c.status, {}, {}});
        EXPECT_EQ(failureOf(c.safespace ? media.markSafeSpaceMessageViewed("m1") : media.markChatMessageViewed("m1")),
                  c.outcome);
        const test::TestRequest &request = server.requests().last();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, c.safespace ? "/api/v1/chat/media/safespace/messages/m1/viewed"
                                            : "/api/v1/chat/media/messages/m1/viewed");
        EXPECT_TRUE(request.body.isEmpty());
    }
}

TEST_F(ChatMediaServiceTest, MessageIdStaysOnePathSegment) {
    answerWith({204, {}, {}});
    test::runTask(media.markChatMessageViewed(QStringLiteral("../x/1 ?y#z")));
    test::runTask(media.markSafeSpaceMessageViewed(QStringLiteral("42")));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].target, "/api/v1/chat/media/messages/..%2Fx%2F1%20%3Fy%23z/viewed");
    EXPECT_EQ(server.requests()[1].target, "/api/v1/chat/media/safespace/messages/42/viewed");
}

TEST_F(ChatMediaServiceTest, TransportFailuresReachTheCaller) {
    answerWith({-1, {}, {}});
    EXPECT_THROW(test::runTask(media.uploadEncryptedBytes("bytes", "a.jpg")), TransportError);
    EXPECT_THROW(test::runTask(media.markChatMessageViewed("m1")), TransportError);
    EXPECT_THROW(test::runTask(media.markSafeSpaceMessageViewed("m1")), TransportError);
}

} // namespace
} // namespace cv
