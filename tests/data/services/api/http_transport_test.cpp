/*
 * Exercises the HTTP transport by itself against two local servers, one as the backend and one as
 * a foreign origin. The redirect tests send a request with credentials to /start and look at what
 * reaches the place it leads to; once a request has crossed to the other origin, its credentials
 * are gone for good. The remaining tests check the bounds on the number of redirects and on the
 * size of a body.
 */
#include <gtest/gtest.h>

#include "data/services/api/http_transport.h"
#include "support/task_runner.h"
#include "support/test_http_server.h"

namespace cv {
namespace {

using test::Reply;
using test::TestRequest;
using test::TestResponse;

// The backend's origin and another one (another port is another origin).
class HttpTransportTest : public ::testing::Test {
protected:
    HttpTransportTest() {
        other.setHandler([](const TestRequest &, Reply reply) { reply({200, {}, "elsewhere"}); });
    }

    // A request as the REST client sends it: token, device id, JSON body.
    HttpRequest credentialed(const QByteArray &method, const QString &path, const QByteArray &body = {}) {
        HttpRequest request;
        request.method = method;
        request.url = backend.url(path);
        request.setHeader("Authorization", "Bearer user-token");
        request.setHeader("X-Device-Id", "device-1");
        request.setHeader("Cookie", "session=1");
        request.setHeader("Content-Type", "application/json");
        request.setHeader("Accept", "application/json");
        request.body = body;
        return request;
    }

    // The backend answers /start with `status` towards `location`, anything else with 200.
    void redirect(int status, const QString &location) {
        // The arguments are captured by copy because the handler runs after redirect() has
        // returned, when references to them would dangle.
        backend.setHandler([status, location](const TestRequest &request, Reply reply) {
            if (request.path == "/start")
                reply({status, {{"Location", location.toUtf8()}}, {}});
            else
                reply({200, {}, "backend"});
        });
    }

    HttpTransport transport;
    test::TestHttpServer backend;
    test::TestHttpServer other;
};

struct RedirectCase {
    const char *name;
    int status;
    QByteArray method;
    QByteArray body;
    bool toOtherOrigin;
    // What the final answer is, and what the redirect's target received (when it was asked).
    int answer;
    // When false, the redirect is not followed, answer is its own status, and the three fields
    // after this one are not read.
    bool targetAsked;
    QByteArray targetMethod;
    bool credentialsKept;
    bool bodyKept;
};

class HttpRedirects : public HttpTransportTest, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(HttpRedirects, CredentialsStayWithTheirOrigin) {
    const auto &c = GetParam();
    test::TestHttpServer &target = c.toOtherOrigin ? other : backend;
    // The full origin is part of the location, so the same path /next can mean either server, told
    // apart by port.
    redirect(c.status, target.origin() + "/next");

    const HttpResponse response = test::runTask(transport.send(credentialed(c.method, "/start", c.body)));

    EXPECT_EQ(response.status, c.answer);
    const int asked = target.countFor("/next");
    ASSERT_EQ(asked, c.targetAsked ? 1 : 0);
    for (const TestRequest &seen : other.requests()) {
        // Whatever the other origin got, it never carries the user's credentials.
        EXPECT_FALSE(seen.header("Authorization")) << c.name;
        EXPECT_FALSE(seen.header("X-Device-Id")) << c.name;
        EXPECT_FALSE(seen.header("Cookie")) << c.name;
        // Finds the key refresh_token of kRefresh, the body sent in the POST rows.
        EXPECT_FALSE(seen.body.contains("refresh")) << c.name;
    }
    // A target that was not asked may have received nothing, and back() must not be called on an
    // empty list.
    if (!c.targetAsked) return;
    const TestRequest &next = target.requests().back();
    EXPECT_EQ(next.method, c.targetMethod);
    EXPECT_EQ(next.header("Authorization").has_value(), c.credentialsKept);
    EXPECT_EQ(next.header("X-Device-Id").has_value(), c.credentialsKept);
    EXPECT_EQ(next.header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(next.body, c.bodyKept ? c.body : QByteArray());
}

const QByteArray kRefresh = R"({"refresh_token":"r-1"})";

// A 303 turns the POST into a GET without a body, so it can be followed to the other origin with
// nothing private in it. A 307 or 308 would have to send the refresh token along, so there the
// transport stops and returns the redirect itself. Within the backend's own origin the 308 is
// followed, body included.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpRedirects,
    ::testing::Values(
        RedirectCase{"SameOriginKeepsEverything", 302, "GET", {}, false, 200, true, "GET", true, false},
        RedirectCase{"SameOrigin308ResendsTheBody", 308, "POST", kRefresh, false, 200, true, "POST", true, true},
        RedirectCase{"OtherOriginGetsNoCredentials", 302, "GET", {}, true, 200, true, "GET", false, false},
        RedirectCase{"OtherOrigin301", 301, "GET", {}, true, 200, true, "GET", false, false},
        RedirectCase{"OtherOrigin307Get", 307, "GET", {}, true, 200, true, "GET", false, false},
        RedirectCase{"OtherOrigin303TurnsPostIntoGet", 303, "POST", kRefresh, true, 200, true, "GET", false, false},
        RedirectCase{"OtherOrigin307KeepsItsBodyHome", 307, "POST", kRefresh, true, 307, false, "", false, false},
        RedirectCase{"OtherOrigin308KeepsItsBodyHome", 308, "POST", kRefresh, true, 308, false, "", false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The path is /start on the backend, /bounce on the other server, then /home on the backend.
// Credentials dropped at the first crossing must not come back on the way home, since it was the
// other origin that chose this last address.
TEST_F(HttpTransportTest, ABackAndForthToTheBackendStaysWithoutCredentials) {
    redirect(302, other.origin() + "/bounce");
    other.setHandler([this](const TestRequest &, Reply reply) {
        reply({302, {{"Location", backend.url("/home").toEncoded()}}, {}});
    });
    const HttpResponse response = test::runTask(transport.send(credentialed("GET", "/start")));
    EXPECT_EQ(response.body, "backend");
    ASSERT_EQ(backend.countFor("/home"), 1);
    EXPECT_FALSE(backend.requests().back().header("Authorization"));
}

// Each answer points to /again, so the chain has no end of its own. The first request plus
// kMaxRedirects followed ones reach the server; a bound of 5, say, would mean 6 requests before
// TransportError.
TEST_F(HttpTransportTest, RedirectsStopAfterTheBound) {
    backend.setHandler([this](const TestRequest &, Reply reply) {
        reply({302, {{"Location", backend.url("/again").toEncoded()}}, {}});
    });
    EXPECT_THROW(test::runTask(transport.send(credentialed("GET", "/start"))), TransportError);
    EXPECT_EQ(backend.requests().size(), static_cast<qsizetype>(HttpTransport::kMaxRedirects + 1));
}

TEST_F(HttpTransportTest, BodiesBeyondTheBoundAreCutOff) {
    backend.setHandler([](const TestRequest &request, Reply reply) {
        // The path gives the size of the answer: /1025 loses its slash and yields 1025 bytes.
        reply({200, {}, QByteArray(request.path.mid(1).toInt(), 'x')});
    });
    HttpRequest request;
    request.url = backend.url("/1024");
    // The bound is inclusive: a body of exactly 1024 bytes passes, and one byte more raises
    // ResponseTooLargeError instead of returning a shortened body.
    EXPECT_EQ(test::runTask(transport.send(request, {std::nullopt, std::nullopt, 1024})).body.size(), 1024);
    request.url = backend.url("/1025");
    EXPECT_THROW(test::runTask(transport.send(request, {std::nullopt, std::nullopt, 1024})), ResponseTooLargeError);
    // Without a bound of its own a request gets the transport's.
    request.url = backend.url(QStringLiteral("/%1").arg(HttpTransport::kDefaultMaxBodyBytes + 1));
    EXPECT_THROW(test::runTask(transport.send(request)), ResponseTooLargeError);
}

} // namespace
} // namespace cv
