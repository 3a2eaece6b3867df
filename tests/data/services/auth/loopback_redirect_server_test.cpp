/*
 * Runs a loopback HTTP server over real local connections and checks which requests may end its
 * wait for a redirect. Each test starts waitForRedirect in a detached coroutine that writes into a
 * nested optional, so the test body can go on while the wait is pending. One test sends strays
 * that must get 404, then a matching request that is held until respondAndClose supplies its page.
 * The other lets the wait run out on a manual clock. Both finish by checking that the address no
 * longer answers.
 */
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoro/qcoronetworkreply.h>

#include "data/services/auth/loopback_redirect_server.h"
#include "support/task_runner.h"
#include "util/clock.h"

namespace cv {
namespace {

// Status of one request to the loopback server; 0 when no answer came.
int statusOf(QNetworkAccessManager &manager, const QByteArray &method, const QString &url) {
    auto call = [](QNetworkAccessManager *network, QByteArray verb, QUrl target) -> QCoro::Task<int> {
        QNetworkReply *reply = network->sendCustomRequest(QNetworkRequest(target), verb);
        co_await reply;
        reply->deleteLater();
        // Without an HTTP response the attribute is an invalid QVariant, and toInt turns that into
        // 0.
        co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    return test::runTask(call(&manager, method, QUrl(url)));
}

TEST(LoopbackRedirectServer, OnlyTheExpectedRedirectIsAccepted) {
    LoopbackRedirectServer server("good-state");
    const QString base = server.redirectUri();
    EXPECT_TRUE(base.startsWith("http://127.0.0.1:"));
    // The outer optional stays empty while the wait is pending; an empty inner one means the wait
    // ended without a redirect.
    std::optional<std::optional<QUrlQuery>> redirect;
    auto wait = [](LoopbackRedirectServer *s, std::optional<std::optional<QUrlQuery>> *out) -> QCoro::Task<void> {
        *out = co_await s->waitForRedirect(60'000);
    };
    // The task starts at once and runs on after its handle is dropped, so server and redirect must
    // outlive the wait.
    wait(&server, &redirect);

    QNetworkAccessManager manager;
    const std::pair<QByteArray, QString> strays[] = {
        {"GET", base + "/?code=c&state=forged"},
        {"GET", base + "/?code=c"},
        {"GET", base + "/favicon.ico?state=good-state"},
        {"POST", base + "/?code=c&state=good-state"},
    };
    for (const auto &[method, url] : strays)
        EXPECT_EQ(statusOf(manager, method, url), 404) << url.toStdString();
    EXPECT_FALSE(redirect.has_value());

    // The accepted request waits for its page.
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(base + "/?code=abc%2Bd&state=good-state")));
    ASSERT_TRUE(test::waitUntil([&] { return redirect.has_value(); }));
    ASSERT_TRUE(redirect->has_value());
    // The escape %2B has to come out as a plus sign, not as a space.
    EXPECT_EQ((*redirect)->queryItemValue("code", QUrl::FullyDecoded), "abc+d");
    server.respondAndClose("<p>done</p>");
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), "text/html; charset=utf-8");
    EXPECT_EQ(reply->readAll(), "<p>done</p>");
    // The page is not kept, leaks no address onwards and may load nothing.
    EXPECT_EQ(reply->rawHeader("Cache-Control"), "no-store");
    EXPECT_EQ(reply->rawHeader("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(reply->rawHeader("X-Content-Type-Options"), "nosniff");
    const QByteArray policy = reply->rawHeader("Content-Security-Policy");
    EXPECT_TRUE(policy.startsWith("default-src 'none';")) << policy.toStdString();
    for (const char *directive : {"base-uri 'none'", "form-action 'none'", "frame-ancestors 'none'"})
        EXPECT_TRUE(policy.contains(directive)) << directive;
    EXPECT_FALSE(policy.contains("http")) << "nothing from another origin";
    reply->deleteLater();
    EXPECT_EQ(statusOf(manager, "GET", base + "/?code=c&state=good-state"), 0) << "the server is closed";
}

TEST(LoopbackRedirectServer, GivesUpAfterTheWaitAndCloses) {
    auto clock = std::make_shared<ManualClock>();
    Clock::setInstance(clock);
    LoopbackRedirectServer server("s");
    std::optional<std::optional<QUrlQuery>> redirect;
    auto wait = [](LoopbackRedirectServer *s, std::optional<std::optional<QUrlQuery>> *out) -> QCoro::Task<void> {
        *out = co_await s->waitForRedirect(90'000);
    };
    wait(&server, &redirect);
    // One millisecond short of the 90'000 limit; the further 1 below reaches it exactly.
    clock->advance(89'999);
    EXPECT_FALSE(redirect.has_value());
    clock->advance(1);
    // No event loop runs in between, so the wait has to end inside advance itself.
    ASSERT_TRUE(redirect.has_value());
    EXPECT_FALSE(redirect->has_value());
    QNetworkAccessManager manager;
    EXPECT_EQ(statusOf(manager, "GET", server.redirectUri() + "/?state=s&code=c"), 0);
    Clock::setInstance(nullptr);
}

} // namespace
} // namespace cv
