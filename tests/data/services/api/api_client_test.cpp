/*
 * Checks how the REST client fills in requests and reacts to refusals, with a scripted session and
 * a local HTTP server around it. The session supplies the bearer token and the result of a
 * refresh, the hooks record navigation and disconnects in routes and events, and the server keeps
 * what was sent. A 403 with the ban code leads to navigation, while a 401 asks for a refresh and
 * then ends in a repeat, a logout or the plain answer. The last tests cover overlapping refusals,
 * an unreachable server and the 30 second limit.
 */
#include <gtest/gtest.h>

#include <QHttpMultiPart>

#include "data/services/api/api_client.h"
#include "support/task_runner.h"
#include "support/test_http_server.h"
#include "util/clock.h"

namespace cv {
namespace {

using test::Reply;
using test::TestRequest;
using test::TestResponse;

// Plays the account session by script: a test sets the fields before a call and reads the counters
// afterwards.
class FakeSession : public ApiSession {
public:
    std::optional<QString> token;
    // Takes the place of the token on a successful refresh; while unset, a refresh leaves the old
    // token as it is.
    std::optional<QString> tokenAfterRefresh;
    RefreshOutcome outcome = RefreshOutcome::refreshed;
    int refreshes = 0;
    int logouts = 0;
    // When set, logout() stays suspended until the test resolves it, which keeps a logout running
    // for as long as the test needs.
    std::optional<Deferred<void>> logoutGate;

    QCoro::Task<std::optional<QString>> accessToken() override { co_return token; }
    QCoro::Task<RefreshOutcome> refreshSessionOutcome() override {
        ++refreshes;
        if (outcome == RefreshOutcome::refreshed && tokenAfterRefresh) token = tokenAfterRefresh;
        co_return outcome;
    }
    QCoro::Task<void> logout() override {
        // Counted before the wait, so a test can see that a logout has begun while the gate still
        // holds it.
        ++logouts;
        if (logoutGate) co_await *logoutGate;
        token.reset();
    }
};

class ApiClientTest : public ::testing::Test {
protected:
    // The hooks write down their calls instead of navigating or disconnecting; the tests compare
    // the resulting lists, order included.
    ApiClientTest() {
        hooks.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); };
        hooks.replaceAllRoutes = [this](const QString &route) { routes << route; };
        hooks.disconnectPresence = [this] { events << "presence"; };
        hooks.disconnectLiveConnection = [this] { events << "stomp"; };
    }

    // Created at the first call and reused afterwards, so concurrent requests in a test go through
    // one client and share its state.
    ApiClient &client() {
        if (!_client) _client = std::make_unique<ApiClient>(session, hooks);
        return *_client;
    }

    // Builds a form with one file part, with a new QHttpMultiPart for each call. The request
    // itself gets no Content-Type here, which lets a test see what the sending side makes of it.
    HttpRequest multipartUpload() {
        HttpRequest request;
        request.method = "POST";
        request.url = server.url("/upload");
        request.multipart = std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"file\"; filename=\"a.jpg\"");
        part.setBody("jpegbytes");
        request.multipart->append(part);
        return request;
    }

    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    ApiClientHooks hooks;
    QStringList routes;
    QStringList events;
    test::TestHttpServer server;

private:
    // Declared last and therefore destroyed first, while the server and the lists its hooks write
    // to still exist.
    std::unique_ptr<ApiClient> _client;
};

TEST_F(ApiClientTest, WithoutTokenSendsDeviceIdAndJsonButNoAuthorization) {
    server.setHandler([](const TestRequest &, Reply reply) { reply(TestResponse::json(200, "{}")); });
    // The caller's text/plain must give way to application/json, although its header name is
    // written in lower case.
    const auto response = test::runTask(client().get(server.url("/api/v1/identity"), {{"content-type", "text/plain"}}));
    EXPECT_EQ(response.status, 200);
    const auto &sent = server.requests().at(0);
    EXPECT_EQ(sent.header("X-Device-Id"), QByteArray("device-1"));
    EXPECT_FALSE(sent.header("Authorization").has_value());
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
}

TEST_F(ApiClientTest, SendsBearerTokenAndJsonBody) {
    session->token = "tok-A";
    server.setHandler([](const TestRequest &, Reply reply) { reply(TestResponse::json(201, R"({"id":1})")); });
    // The keys go in as b, then a, and must arrive in that order; a body with sorted keys would
    // fail the comparison below.
    const auto response = test::runTask(client().post(server.url("/api/v1/reports"), Json{{"b", 1}, {"a", 2}}));
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, R"({"id":1})");
    const auto &sent = server.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Authorization"), QByteArray("Bearer tok-A"));
    EXPECT_EQ(sent.body, R"({"b":1,"a":2})");
}

TEST_F(ApiClientTest, MultipartKeepsItsOwnContentType) {
    server.setHandler([](const TestRequest &, Reply reply) { reply({200, {}, {}}); });
    test::runTask(client().send(multipartUpload()));
    // Comparing the start is enough: the boundary that follows is generated and not known to the
    // test.
    const auto type = server.requests().at(0).header("Content-Type");
    ASSERT_TRUE(type.has_value());
    EXPECT_TRUE(type->startsWith("multipart/form-data")) << type->constData();
}

// One 403 answer and whether it must lead to /banned. Without an errorCode the header is left out
// altogether, which is not the same as sending it empty.
struct BanCase {
    const char *name;
    std::optional<QByteArray> errorCode;
    bool banned;
};

class ApiClientBan : public ApiClientTest, public ::testing::WithParamInterface<BanCase> {};

TEST_P(ApiClientBan, OnlyTheBanCodeNavigates) {
    const auto &c = GetParam();
    server.setHandler([&c](const TestRequest &, Reply reply) {
        TestResponse response{403, {}, R"({"message":"no"})"};
        if (c.errorCode) response.headers.append({"x-error-code", *c.errorCode});
        reply(response);
    });
    const auto response = test::runTask(client().get(server.url("/api/v1/identity")));
    EXPECT_EQ(response.status, 403);
    // The code is matched regardless of case: account_banned and ACCOUNT_BANNED both give one
    // visit to /banned, while forbidden or a missing header leaves routes empty.
    EXPECT_EQ(routes, c.banned ? QStringList{"/banned"} : QStringList{});
    // A 403 says nothing about an expired token, so no refresh may be tried.
    EXPECT_EQ(session->refreshes, 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, ApiClientBan,
                         ::testing::Values(BanCase{"Banned", QByteArray("account_banned"), true},
                                           BanCase{"BannedUpperCase", QByteArray("ACCOUNT_BANNED"), true},
                                           BanCase{"OtherCode", QByteArray("forbidden"), false},
                                           BanCase{"NoCode", std::nullopt, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A 401 answer asks the session to refresh; what follows depends on the outcome.
enum class Call { get, putJson, multipart };

struct UnauthorizedCase {
    const char *name;
    RefreshOutcome outcome;
    Call call;
    // When set the server accepts the refreshed token; otherwise every answer is a 401.
    bool acceptsNewToken;
    int status;
    // Each 401 carries the Authorization it refused, so the body tells which answer came back.
    QByteArray body;
    QList<QByteArray> authorizations; // one per request sent
    int logouts;
    QStringList events;
    QStringList routes;
};

class ApiClientUnauthorized : public ApiClientTest, public ::testing::WithParamInterface<UnauthorizedCase> {};

// Traced for RefreshedRepeatsOnceAndAnswersTheRepeat: Bearer old gets a 401, the refresh swaps the
// token to new, and the repeat gets a 401 as well. That second answer, refused Bearer new, is
// returned as it is with refreshes still at 1, so a server that keeps refusing cannot cause a
// loop.
TEST_P(ApiClientUnauthorized, FollowsTheRefreshOutcome) {
    const auto &c = GetParam();
    session->token = "old";
    // FakeSession applies this for the refreshed outcome alone; after rejected or failed the token
    // is still old.
    session->tokenAfterRefresh = "new";
    session->outcome = c.outcome;
    server.setHandler([&c](const TestRequest &request, Reply reply) {
        const QByteArray authorization = request.header("Authorization").value_or("");
        if (c.acceptsNewToken && authorization == "Bearer new") return reply(TestResponse::json(200, "[]"));
        reply({401, {}, "refused " + authorization});
    });
    const auto request = [&] {
        switch (c.call) {
        case Call::get:
            return client().get(server.url("/api/v1/identity"));
        case Call::putJson:
            return client().put(server.url("/api/v1/profile"), Json{{"name", "A"}});
        case Call::multipart:
            return client().send(multipartUpload());
        }
        // Each Call value returns above; the throw covers a value outside the enum, so control
        // cannot run off the end of the lambda.
        throw std::logic_error("unknown call");
    };
    const auto response = test::runTask(request());

    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
    // Fatal on purpose of the loop below, which reads the received requests at each index of
    // authorizations and would run past their end if fewer had come.
    ASSERT_EQ(server.requests().size(), c.authorizations.size());
    for (qsizetype i = 0; i < c.authorizations.size(); ++i) {
        SCOPED_TRACE(i);
        const auto &sent = server.requests()[i];
        EXPECT_EQ(sent.header("Authorization"), c.authorizations[i]);
        // A repeated request must carry the device id again, not just the new token.
        EXPECT_EQ(sent.header("X-Device-Id"), QByteArray("device-1"));
        if (c.call == Call::putJson) {
            EXPECT_EQ(sent.method, "PUT");
            EXPECT_EQ(sent.body, R"({"name":"A"})");
        }
    }
    EXPECT_EQ(session->refreshes, 1);
    EXPECT_EQ(session->logouts, c.logouts);
    // Order counts: a rejected refresh must close presence before the stomp connection, and the
    // other outcomes must close neither.
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(routes, c.routes);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ApiClientUnauthorized,
                         ::testing::Values(
                             // The repeat carries the new token and the same request; its answer is the one returned.
                             UnauthorizedCase{"RefreshedRepeatsOnceAndAnswersTheRepeat",
                                              RefreshOutcome::refreshed,
                                              Call::putJson,
                                              false,
                                              401,
                                              "refused Bearer new",
                                              {"Bearer old", "Bearer new"},
                                              0,
                                              {},
                                              {}},
                             UnauthorizedCase{"RefreshedRepeatAnswersItsSuccess",
                                              RefreshOutcome::refreshed,
                                              Call::get,
                                              true,
                                              200,
                                              "[]",
                                              {"Bearer old", "Bearer new"},
                                              0,
                                              {},
                                              {}},
                             // A multipart body can be sent only once.
                             UnauthorizedCase{"RefreshedMultipartIsNotRepeated",
                                              RefreshOutcome::refreshed,
                                              Call::multipart,
                                              true,
                                              401,
                                              "refused Bearer old",
                                              {"Bearer old"},
                                              0,
                                              {},
                                              {}},
                             UnauthorizedCase{"RejectedForcesLogoutAndShowsLogin",
                                              RefreshOutcome::rejected,
                                              Call::get,
                                              false,
                                              401,
                                              "refused Bearer old",
                                              {"Bearer old"},
                                              1,
                                              {"presence", "stomp"},
                                              {"/login"}},
                             // A refresh that could not reach the server says nothing about the account.
                             UnauthorizedCase{"FailedKeepsTheAccountSignedIn",
                                              RefreshOutcome::failed,
                                              Call::get,
                                              false,
                                              401,
                                              "refused Bearer old",
                                              {"Bearer old"},
                                              0,
                                              {},
                                              {}}),
                         [](const auto &info) { return std::string(info.param.name); });

// Three requests are refused while none has finished, and the refresh of each is rejected. The
// first to get there starts the logout; the other two must not start their own, so one logout and
// one visit to /login serve all three.
TEST_F(ApiClientTest, ConcurrentRejectionsLogOutOnce) {
    session->token = "old";
    session->outcome = RefreshOutcome::rejected;
    // Holds the first logout open. Without the gate it could finish before the other answers
    // arrive, and the overlap would not be tested.
    session->logoutGate = Deferred<void>();
    server.setHandler([](const TestRequest &, Reply reply) { reply({401, {}, {}}); });
    int done = 0;
    // Takes pointers as parameters instead of captures: a coroutine copies its parameters into its
    // own frame, while captures stay behind in the lambda object.
    auto one = [](ApiClient *api, QUrl url, int *finished) -> QCoro::Task<void> {
        co_await api->get(url);
        ++*finished;
    };
    // A QCoro task starts running when it is called, so the three requests are under way together.
    // The returned tasks are dropped, and done tells when they have ended.
    for (int i = 0; i < 3; ++i)
        one(&client(), server.url("/api/v1/identity"), &done);
    // Every answer has reached the client while the first logout is still running.
    ASSERT_TRUE(test::waitUntil([&] { return session->refreshes == 3 && session->logouts == 1; }));
    // Ending the one logout must release all three callers, not just the one that started it.
    session->logoutGate->resolve();
    ASSERT_TRUE(test::waitUntil([&] { return done == 3; }));
    EXPECT_EQ(session->logouts, 1);
    EXPECT_EQ(routes, QStringList{"/login"});
}

TEST_F(ApiClientTest, UnreachableServerRaisesTransportError) {
    // The server goes out of scope when the lambda returns and just its url is kept, which gives a
    // well-formed address that nothing answers.
    const QUrl closed = [] {
        test::TestHttpServer gone;
        return gone.url("/api/v1/identity");
    }();
    EXPECT_THROW(test::runTask(client().get(closed)), TransportError);
}

// Time is moved by hand: the limit is 30,000 ms, so the call must still be open at 29,999 and the
// next millisecond must end it with TimeoutError.
TEST_F(ApiClientTest, StatusAndHeadersMustArriveWithin30Seconds) {
    auto clock = std::make_shared<ManualClock>();
    // Installed before the request is made, so that its time limit is measured on this clock.
    Clock::setInstance(clock);
    server.setHandler([](const TestRequest &, Reply) {}); // never answers
    bool timedOut = false;
    bool finished = false;
    // The end flag is set after a normal answer as well as after a timeout, so the test needs both
    // flags to tell the two apart. Another kind of exception would leave both unset.
    auto call = [](ApiClient *api, QUrl url, bool *timeout, bool *end) -> QCoro::Task<void> {
        try {
            co_await api->get(url);
        } catch (const TimeoutError &) {
            *timeout = true;
        }
        *end = true;
    };
    call(&client(), server.url("/api/v1/identity"), &timedOut, &finished);
    // Moving the clock before the request is on its way could use up the time before the limit has
    // begun to count.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    clock->advance(29'999);
    // The condition is never met, so this just lets events run for a short real time, in which a
    // timeout that came too early would show. Its result does not matter.
    test::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(finished);
    clock->advance(1);
    EXPECT_TRUE(test::waitUntil([&] { return finished; }));
    EXPECT_TRUE(timedOut);
    // The clock is shared by the whole process; later tests must not run on one that stands still.
    Clock::setInstance(nullptr);
}

} // namespace
} // namespace cv
