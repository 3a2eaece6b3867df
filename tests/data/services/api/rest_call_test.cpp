/*
 * Fixes the shared rules by which REST helpers turn an HTTP answer into a value, an empty result
 * or an exception. A RestCall carries the name used in the log, the expected statuses and what to
 * do with client errors, and a parser such as nameOf turns JSON into a record. The tests let a
 * local server give one answer at a time, then look at both the result and the log, since a
 * failure that is not raised must leave one error line without any of the body.
 */
#include <gtest/gtest.h>

#include "data/services/api/api_error.h"
#include "data/services/api/fake_api_session.h"
#include "data/services/api/rest_call.h"
#include "data/services/history/history_test_support.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using test::LogWatch;
using test::Reply;
using test::TestRequest;
using test::TestResponse;

// Signals a bad record by throwing JsonTypeError, which the fetch helpers are expected to turn
// into an empty result and an unreadable answer line. The text of the exception ends up in the
// log, so it must not quote the body.
QString nameOf(const Json &body) {
    if (!body.is_object() || !body.contains("name") || !body["name"].is_string())
        throw JsonTypeError("record: no name");
    return toQt(body["name"].get<std::string>());
}

enum class Outcome { value, nothing, raises };

struct RestCase {
    const char *name;
    // A negative status drops the connection unanswered.
    int status;
    QByteArray body;
    ClientErrors clientErrors;
    Outcome outcome;
    // The cause under the one error line; empty for no error line.
    QString logged;
};

class RestCallPolicy : public ::testing::TestWithParam<RestCase> {
protected:
    test::TestHttpServer server;
    // Must stay below the server: members are built in order of declaration, and clientFor() reads
    // the server's port.
    std::shared_ptr<ApiClient> api = test::clientFor(server);
};

// An empty result alone does not tell a raised error from a logged one, so raised is kept apart
// from result. For the 403 row raised is true, result is empty and no error line is allowed; for
// the 500 row raised is false, result is empty and one line must name status 500.
TEST_P(RestCallPolicy, AnswersRaisesOrLogsOnce) {
    const auto &c = GetParam();
    server.setHandler([&c](const TestRequest &, Reply reply) { reply(TestResponse::json(c.status, c.body)); });
    // Set up before the call, so that the lines the call writes are seen.
    LogWatch log;
    const RestCall call{QStringLiteral("readRecord"), {200}, c.clientErrors};
    std::optional<QString> result;
    bool raised = false;
    try {
        result = test::runTask(fetchRecord<QString>(*api, server.url("/record"), call, nameOf));
    } catch (const ApiError &error) {
        raised = true;
        EXPECT_EQ(error.message(), "Not yours");
    }
    EXPECT_EQ(raised, c.outcome == Outcome::raises);
    EXPECT_EQ(result.has_value(), c.outcome == Outcome::value);
    if (c.outcome == Outcome::value) EXPECT_EQ(*result, "Ada");
    const QStringList errors = log.lines().filter(QStringLiteral(" ERROR] "));
    if (c.logged.isEmpty()) {
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    } else {
        // Exactly one line per failure, so that the layers below do not report it a second time.
        ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
        EXPECT_TRUE(errors[0].contains(QStringLiteral("readRecord failed"))) << errors[0].toStdString();
        EXPECT_TRUE(log.contains(c.logged)) << log.lines().join('\n').toStdString();
    }
    // The body may hold personal data: it never reaches the log.
    EXPECT_FALSE(log.contains(QStringLiteral("secret-detail")));
}

// Raising is reserved for client errors: with ClientErrors::raise the 403 throws, while the 500,
// the unexpected 204 and the dropped connection still give nothing and a log line. Under
// answerDefault the 404 is handled the same quiet way.
INSTANTIATE_TEST_SUITE_P(
    Answers, RestCallPolicy,
    ::testing::Values(RestCase{"GoodBody", 200, R"({"name":"Ada"})", ClientErrors::answerDefault, Outcome::value, {}},
                      RestCase{"BadBody", 200, R"({"secret-detail":1})", ClientErrors::answerDefault, Outcome::nothing,
                               "unreadable answer: record: no name"},
                      RestCase{"NotJson", 200, "secret-detail", ClientErrors::answerDefault, Outcome::nothing,
                               "unreadable answer"},
                      RestCase{"NotFoundAnswered", 404, R"({"message":"secret-detail"})", ClientErrors::answerDefault,
                               Outcome::nothing, "status 404"},
                      RestCase{"ClientErrorRaised",
                               403,
                               R"({"message":"Not yours","hint":"secret-detail"})",
                               ClientErrors::raise,
                               Outcome::raises,
                               {}},
                      RestCase{"ServerErrorNeverRaised", 500, R"({"message":"secret-detail"})", ClientErrors::raise,
                               Outcome::nothing, "status 500"},
                      RestCase{"UnexpectedSuccessStatus", 204, {}, ClientErrors::raise, Outcome::nothing, "status 204"},
                      RestCase{"Unreachable", -1, {}, ClientErrors::raise, Outcome::nothing, "server unreachable"}),
    [](const auto &info) { return std::string(info.param.name); });

// A list is taken whole or not at all. A single object in place of an array fails, and so does an
// array whose second item is the number 3, even though its first item is good.
TEST(RestCallList, EveryItemParsedOrNone) {
    test::TestHttpServer server;
    auto api = test::clientFor(server);
    server.setHandler(
        [](const TestRequest &, Reply reply) { reply(TestResponse::json(200, R"([{"name":"Ada"},{"name":"Bo"}])")); });
    const RestCall call{QStringLiteral("readList")};
    const auto names = test::runTask(fetchList<QString>(*api, server.url("/list"), call, nameOf));
    EXPECT_EQ(names, (QList<QString>{"Ada", "Bo"}));

    // Starts after the good answer, so the two counts below belong to the two failures that
    // follow.
    LogWatch log;
    server.setHandler([](const TestRequest &, Reply reply) { reply(TestResponse::json(200, R"({"name":"Ada"})")); });
    EXPECT_FALSE(test::runTask(fetchList<QString>(*api, server.url("/list"), call, nameOf)).has_value());
    server.setHandler(
        [](const TestRequest &, Reply reply) { reply(TestResponse::json(200, R"([{"name":"Ada"},3])")); });
    EXPECT_FALSE(test::runTask(fetchList<QString>(*api, server.url("/list"), call, nameOf)).has_value());
    // Two bad answers make two error lines under the call's name, each with its own cause.
    EXPECT_EQ(log.lines().filter(QStringLiteral("ERROR] readList failed")).size(), 2);
    EXPECT_EQ(log.lines().filter(QStringLiteral("unreadable answer")).size(), 2);
}

// 204 is among the expected statuses and gives true. 409 is a client error and is raised, while
// 503 gives false although the call asks for raising.
TEST(RestCallSend, ExpectedStatusesOnly) {
    test::TestHttpServer server;
    auto api = test::clientFor(server);
    int status = 204;
    // The status is captured by reference, so changing the variable is enough to change the next
    // answer.
    server.setHandler([&status](const TestRequest &, Reply reply) { reply(TestResponse::json(status, {})); });
    const RestCall call{QStringLiteral("removeThing"), {200, 204}, ClientErrors::raise};
    EXPECT_TRUE(test::runTask(sendExpecting(*api, restRequest("DELETE", server.url("/thing")), call)));
    EXPECT_EQ(server.requests().last().method, "DELETE");
    status = 409;
    EXPECT_THROW(test::runTask(sendExpecting(*api, restRequest("DELETE", server.url("/thing")), call)), ApiError);
    status = 503;
    EXPECT_FALSE(test::runTask(sendExpecting(*api, restRequest("DELETE", server.url("/thing")), call)));
}

TEST(RestCallSend, JsonBodyIsSentAsText) {
    // The request is just built and never sent, so no server has to listen at this address.
    const HttpRequest request = restRequest("PUT", QUrl("http://127.0.0.1/x"), Json{{"a", 1}});
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.body, R"({"a":1})");
    // Without a JSON argument the body stays empty rather than becoming the text null.
    EXPECT_TRUE(restRequest("POST", QUrl("http://127.0.0.1/x")).body.isEmpty());
}

} // namespace
} // namespace cv
