/*
 * Checks how link previews are gathered from oEmbed services, a metadata service and the Open
 * Graph tags of linked pages, using local HTTP servers in place of the outside world. A test fills
 * the answer maps by path, runs one fetch to its end, then compares the preview and often the
 * requests the servers logged. Paths without an answer give 404, which is how a fetch is pushed on
 * to its next source. Results are cached by URL, so cases in one test need different URLs. The
 * helper tests at the end call the parsing, encoding and address functions directly, without a
 * server.
 */
#include <gtest/gtest.h>

#include <QUrlQuery>

#include "support/task_runner.h"
#include "support/test_http_server.h"
#include "ui/chatkit/widgets/link_preview_fetcher.h"

namespace cv::ui::chat {
namespace {

using test::Reply;
using test::TestRequest;
using test::TestResponse;

// The default type names a charset; a test about pages without one has to pass its own type.
TestResponse html(const QByteArray &body, const QByteArray &type = "text/html; charset=utf-8") {
    return {200, {{"Content-Type", type}}, body};
}

// The outside services on one local server, the linked pages on the backend's
// own (local) origin, and a third local server that nothing may reach.
class LinkPreviewFetcherTest : public ::testing::Test {
protected:
    LinkPreviewFetcherTest() {
        // The maps are searched on each request, so a test may fill them after the servers are set
        // up. The handlers capture `this`, so they are valid only as long as the fixture.
        services.setHandler([this](const TestRequest &request, Reply reply) { reply(serviceAnswer(request)); });
        pages.setHandler([this](const TestRequest &request, Reply reply) { reply(pageAnswer(request)); });
        // The page carries usable tags, so reaching it would show up as a filled preview as well
        // as in the request log.
        forbidden.setHandler([](const TestRequest &, Reply reply) { reply(html(ogPage("secret", "x"))); });
        LinkPreviewSettings settings;
        const QUrl origin(services.origin());
        // The services share one origin and are told apart only by request path: the tests answer
        // `/oembed`, `/embed` and `/`.
        settings.youtubeOembed = settings.spotifyOembed = settings.noembed = origin;
        settings.tiktokOembed = settings.soundcloudOembed = settings.microlink = origin;
        settings.youtubeThumbnails = QUrl(QStringLiteral("https://thumbs.example"));
        const QUrl backend(pages.origin());
        // Names resolve without DNS: public ones to a public address, "intranet.example" to a private one.
        auto resolver = [](QString host) -> QCoro::Task<QList<QHostAddress>> {
            // The lambda captures nothing and takes the host by value, so the coroutine refers to
            // nothing that could vanish before it finishes.
            if (host == QLatin1String("intranet.example")) co_return QList<QHostAddress>{QHostAddress("192.168.1.10")};
            co_return QList<QHostAddress>{QHostAddress("93.184.216.34")};
        };
        // The backend URL is captured by value because the fetcher keeps the callback after this
        // constructor's locals are gone. Naming the `pages` server as backend is what lets its
        // loopback address be fetched at all.
        fetcher = std::make_shared<LinkPreviewFetcher>(
            settings, [backend] { return backend; }, std::make_shared<HttpTransport>(), resolver);
    }

    // The three tags differ in quote style, attribute order and the use of `property` or `name`,
    // so a test built on this page depends on the parser accepting these forms. The texts are
    // inserted unescaped and must not contain a double quote.
    static QByteArray ogPage(const QByteArray &title, const QByteArray &description) {
        return "<html><head><meta property=\"og:title\" content=\"" + title +
               "\"><meta content='https://img.example/p.jpg' property='og:image'>"
               "<meta name=\"og:description\" content=\"" +
               description + "\"></head></html>";
    }

    // The lookup uses the path alone; the query is ignored here and has to be checked through the
    // request log.
    TestResponse serviceAnswer(const TestRequest &request) {
        const auto found = serviceAnswers.find(request.path);
        return found != serviceAnswers.end() ? found->second : TestResponse{404, {}, {}};
    }
    TestResponse pageAnswer(const TestRequest &request) {
        const auto found = pageAnswers.find(request.path);
        return found != pageAnswers.end() ? found->second : TestResponse{404, {}, {}};
    }

    // Blocks until the coroutine has delivered its preview, so the request logs can be read
    // straight afterwards.
    LinkPreview fetch(const QString &url, LinkPlatform platform) {
        return test::runTask(fetcher->fetch(url, platform));
    }
    QString page(const QString &path) const { return pages.origin() + path; }

    test::TestHttpServer services;
    test::TestHttpServer pages;
    test::TestHttpServer forbidden;
    std::map<QString, TestResponse> serviceAnswers;
    std::map<QString, TestResponse> pageAnswers;
    std::shared_ptr<LinkPreviewFetcher> fetcher;
};

TEST_F(LinkPreviewFetcherTest, YouTubeTakesTheThumbnailAndTheOembedTexts) {
    serviceAnswers["/oembed"] = TestResponse::json(200, R"({"title":"Song","author_name":"Band"})");
    // The video id ends at the `&`, so the thumbnail path gets `abc_12-3`. The service still
    // receives the whole link, `&t=4` included, which works only if the link is percent-encoded
    // into a single query value.
    const QString url = QStringLiteral("https://www.youtube.com/watch?v=abc_12-3&t=4");
    const LinkPreview preview = fetch(url, LinkPlatform::youtube);
    EXPECT_EQ(preview.image, QStringLiteral("https://thumbs.example/vi/abc_12-3/hqdefault.jpg"));
    EXPECT_EQ(preview.title, QStringLiteral("Song"));
    EXPECT_EQ(preview.description, QStringLiteral("Band"));
    ASSERT_EQ(services.requests().size(), 1);
    const TestRequest &request = services.requests()[0];
    EXPECT_EQ(request.query.queryItemValue("url", QUrl::FullyDecoded), url);
    EXPECT_EQ(request.query.queryItemValue("format"), QStringLiteral("json"));
    EXPECT_TRUE(request.header("User-Agent")->startsWith("Mozilla/5.0"));
    EXPECT_EQ(request.header("Accept-Language"), QByteArray("de-DE,de;q=0.9,en;q=0.8"));
}

TEST_F(LinkPreviewFetcherTest, YouTubeKeepsTheThumbnailWhenOembedFails) {
    // The status is fine but the title is a number, so the body gives no texts. The thumbnail
    // survives because it is built from the id and does not depend on this answer.
    serviceAnswers["/oembed"] = TestResponse::json(200, R"({"title":7})");
    const LinkPreview preview = fetch(QStringLiteral("https://youtu.be/xyz"), LinkPlatform::youtube);
    EXPECT_EQ(preview, (LinkPreview{QStringLiteral("https://thumbs.example/vi/xyz/hqdefault.jpg"), {}, {}}));
}

TEST_F(LinkPreviewFetcherTest, YouTubeWithoutAnIdMakesNoRequest) {
    // Without an id there is neither a thumbnail address to build nor a reason to ask the service,
    // so the result is empty at once.
    EXPECT_TRUE(fetch(QStringLiteral("https://www.youtube.com/feed/trending"), LinkPlatform::youtube).isEmpty());
    EXPECT_TRUE(services.requests().isEmpty());
}

TEST_F(LinkPreviewFetcherTest, SpotifyFallsThroughItsServicesWithTheCleanUrl) {
    // The first service fails with 500 and the second answers, hence exactly two requests. The
    // link's query and fragment are removed before it is passed on, so `?si=secret#x` never
    // appears in the second request.
    serviceAnswers["/oembed"] = {500, {}, {}};
    serviceAnswers["/embed"] =
        TestResponse::json(200, R"({"thumbnail_url":"https://img.example/a.jpg","title":"Track"})");
    const LinkPreview preview =
        fetch(QStringLiteral("https://open.spotify.com/track/1?si=secret#x"), LinkPlatform::spotify);
    EXPECT_EQ(preview.title, QStringLiteral("Track"));
    ASSERT_EQ(services.requests().size(), 2);
    EXPECT_EQ(services.requests()[1].query.queryItemValue("url", QUrl::FullyDecoded),
              QStringLiteral("https://open.spotify.com/track/1"));
}

TEST_F(LinkPreviewFetcherTest, SpotifyMetadataDescriptionIsCutAtTheMiddleDot) {
    // `/oembed` and `/embed` have no answer here and return 404, so the fetch arrives at the
    // metadata service. Of `Artist · Album · 2020` only the part before the first dot is kept,
    // without the space.
    serviceAnswers["/"] = TestResponse::json(
        200,
        R"({"status":"success","data":{"title":"Album","description":"Artist · Album · 2020","image":{"url":"https://img.example/b.jpg"}}})");
    const LinkPreview preview = fetch(QStringLiteral("https://open.spotify.com/album/2"), LinkPlatform::spotify);
    EXPECT_EQ(preview, (LinkPreview{QStringLiteral("https://img.example/b.jpg"), QStringLiteral("Album"),
                                    QStringLiteral("Artist")}));
    // The metadata service gets neither browser header (Qt's own defaults aside).
    EXPECT_FALSE(services.requests().last().header("User-Agent").value_or("").contains("Chrome"));
    EXPECT_FALSE(services.requests().last().header("Accept-Language").value_or("").contains("de-DE"));
}

TEST_F(LinkPreviewFetcherTest, OembedPlatformsAndTheirBadBodies) {
    struct Case {
        const char *name;
        LinkPlatform platform;
        TestResponse answer;
        LinkPreview expected;
    };
    // A null field counts as absent and leaves the others usable, while a number in place of a
    // text yields an empty preview. The 404 case carries a well-formed body to show that the
    // status decides first. The last body is valid JSON slightly over 1 MiB, so its size is what
    // gets it refused.
    const Case cases[] = {
        {"tiktok",
         LinkPlatform::tiktok,
         TestResponse::json(200, R"({"title":"T","author_name":null})"),
         {{}, QStringLiteral("T"), {}}},
        {"soundcloud",
         LinkPlatform::soundcloud,
         TestResponse::json(200, R"({"thumbnail_url":"https://img.example/s.jpg","title":"S","author_name":"A"})"),
         {QStringLiteral("https://img.example/s.jpg"), QStringLiteral("S"), QStringLiteral("A")}},
        {"status", LinkPlatform::tiktok, TestResponse::json(404, R"({"title":"T"})"), {}},
        {"not json", LinkPlatform::tiktok, html("<html>"), {}},
        {"array", LinkPlatform::tiktok, TestResponse::json(200, "[1,2]"), {}},
        {"number title", LinkPlatform::soundcloud, TestResponse::json(200, R"({"title":5})"), {}},
        {"too large",
         LinkPlatform::tiktok,
         TestResponse::json(200, "{\"title\":\"" + QByteArray(1024 * 1024 + 10, 'a') + "\"}"),
         {}},
    };
    int n = 0;
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        serviceAnswers["/oembed"] = each.answer;
        // The counter gives each case its own URL; with a repeated one the cache would return the
        // previous case's preview. The SoundCloud cases use this address too, since the platform
        // argument, not the host, selects the service.
        const QString url = QStringLiteral("https://www.tiktok.com/@a/video/%1").arg(n++);
        EXPECT_EQ(fetch(url, each.platform), each.expected);
    }
}

TEST_F(LinkPreviewFetcherTest, OpenGraphTagsOfThePage) {
    pageAnswers["/p/1"] = html(ogPage("Title", "Short"));
    // An 80-character description is dropped as a whole, not shortened: the result has none.
    pageAnswers["/p/2"] = html(ogPage("Long", QByteArray(80, 'd')));
    EXPECT_EQ(
        fetch(page("/p/1"), LinkPlatform::instagram),
        (LinkPreview{QStringLiteral("https://img.example/p.jpg"), QStringLiteral("Title"), QStringLiteral("Short")}));
    EXPECT_EQ(fetch(page("/p/2"), LinkPlatform::instagram).description, std::nullopt);
}

TEST_F(LinkPreviewFetcherTest, PagesDecodeByTheirCharsetAndLatin1WithoutOne) {
    // The lone byte E9 is é in Latin-1 but not valid UTF-8, while the next page spells the same
    // letter as C3 A9. In both literals the backslash after the byte ends the hex escape; a hex
    // digit placed there would become part of it.
    pageAnswers["/latin"] = html("<meta property=\"og:title\" content=\"caf\xe9\">", "text/html");
    pageAnswers["/utf8"] = html("<meta property=\"og:title\" content=\"caf\xc3\xa9\">");
    EXPECT_EQ(fetch(page("/latin"), LinkPlatform::reddit).title, QStringLiteral("café"));
    EXPECT_EQ(fetch(page("/utf8"), LinkPlatform::reddit).title, QStringLiteral("café"));
}

TEST_F(LinkPreviewFetcherTest, APageWithoutTagsFallsBackToTheMetadataService) {
    // A plain `<title>` element does not count as a tag, so this page yields nothing and the
    // metadata service is asked.
    pageAnswers["/bare"] = html("<html><title>x</title></html>");
    // The image is a string where an object with a `url` is expected; it is left out and the title
    // is kept.
    serviceAnswers["/"] = TestResponse::json(200, R"({"status":"success","data":{"title":"Meta","image":"flat"}})");
    EXPECT_EQ(fetch(page("/bare"), LinkPlatform::twitch), (LinkPreview{{}, QStringLiteral("Meta"), {}}));
    EXPECT_EQ(services.requests()[0].query.queryItemValue("url", QUrl::FullyDecoded), page("/bare"));
}

TEST_F(LinkPreviewFetcherTest, RedirectsAreFollowedUpToThree) {
    pageAnswers["/r1"] = {302, {{"Location", "/r2"}}, {}};
    pageAnswers["/r2"] = {302, {{"Location", "/r3"}}, {}};
    pageAnswers["/r3"] = {302, {{"Location", "/final"}}, {}};
    pageAnswers["/final"] = html(ogPage("Arrived", "d"));
    // From `/r1` the path is `/r2`, `/r3`, `/final`, which makes three redirects and succeeds.
    // Starting at `/r0` adds a fourth, so that fetch gives up with an empty preview.
    pageAnswers["/r0"] = {301, {{"Location", "/r1"}}, {}};
    EXPECT_EQ(fetch(page("/r1"), LinkPlatform::reddit).title, QStringLiteral("Arrived"));
    EXPECT_TRUE(fetch(page("/r0"), LinkPlatform::reddit).isEmpty());
    // Both chains lead to this page, but only the first gets there; a count of 2 would mean the
    // limit was checked too late.
    EXPECT_EQ(pages.countFor("/final"), 1);
}

TEST_F(LinkPreviewFetcherTest, LoopbackAndPrivateAddressesAreNeverAsked) {
    pageAnswers["/away"] = {302, {{"Location", (forbidden.origin() + "/x").toUtf8()}}, {}};
    pageAnswers["/intranet"] = {302, {{"Location", "http://intranet.example/admin"}}, {}};
    // This server is on loopback just like `pages` but has another port, so the backend's
    // exemption covers its exact origin and not the whole machine.
    EXPECT_TRUE(fetch(forbidden.origin() + "/direct", LinkPlatform::instagram).isEmpty());
    EXPECT_TRUE(fetch(page("/away"), LinkPlatform::instagram).isEmpty());
    EXPECT_TRUE(fetch(page("/intranet"), LinkPlatform::instagram).isEmpty());
    EXPECT_TRUE(fetch(QStringLiteral("http://10.0.0.1/"), LinkPlatform::instagram).isEmpty());
    // An empty preview could also come from a failed request; the empty log proves that none
    // arrived.
    EXPECT_TRUE(forbidden.requests().isEmpty());
}

TEST_F(LinkPreviewFetcherTest, APrivatePictureIsDropped) {
    // Only the picture is discarded for its private address; the title from the same page remains.
    pageAnswers["/p"] = html("<meta property=\"og:title\" content=\"T\"><meta property=\"og:image\" "
                             "content=\"http://192.168.0.1/cam.jpg\">");
    EXPECT_EQ(fetch(page("/p"), LinkPlatform::instagram), (LinkPreview{{}, QStringLiteral("T"), {}}));
}

TEST_F(LinkPreviewFetcherTest, FailuresAreCachedAndTheCacheKeepsFifty) {
    const QString first = page("/gone");
    EXPECT_TRUE(fetch(first, LinkPlatform::twitch).isEmpty());
    // The count after the first failure is the baseline: if the failure were not cached, the
    // second fetch would raise it.
    const int asked = static_cast<int>(pages.requests().size());
    EXPECT_TRUE(fetch(first, LinkPlatform::twitch).isEmpty());
    EXPECT_EQ(pages.requests().size(), asked);
    // With `/gone` this makes one entry more than the cache holds, so the oldest is pushed out
    // while `/n0`, the next oldest, stays.
    for (int i = 0; i < LinkPreviewFetcher::kCacheSize; ++i)
        fetch(page(QStringLiteral("/n%1").arg(i)), LinkPlatform::twitch);
    EXPECT_FALSE(fetcher->cached(first).has_value());
    EXPECT_TRUE(fetcher->cached(page("/n0")).has_value());
}

TEST(LinkPreviewHelpersTest, MetaTagsInEveryOrder) {
    struct Case {
        const char *page;
        std::optional<QString> value;
    };
    // Names and attributes match regardless of case, but the key must match in full, so
    // `og:titlex` is no hit. The value is returned raw, with `&amp;` still undecoded, and a tag
    // without `content` gives no value instead of an empty one.
    const Case cases[] = {
        {R"(<META PROPERTY="og:title" CONTENT="A">)", QStringLiteral("A")},
        {R"(<meta content='B' data-x property='og:title'>)", QStringLiteral("B")},
        {R"(<meta name="og:title" content="C &amp; D">)", QStringLiteral("C &amp; D")},
        {R"(<meta property="og:titlex" content="E">)", std::nullopt},
        {R"(<meta property="og:title">)", std::nullopt},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.page);
        EXPECT_EQ(extractMeta(QString::fromUtf8(each.page), QStringLiteral("og:title")), each.value);
    }
}

// A space becomes `%20`, not a plus sign, and ä is encoded as its two UTF-8 bytes, C3 A4.
TEST(LinkPreviewHelpersTest, UriComponentsKeepOnlyTheUnreservedMarks) {
    EXPECT_EQ(encodeUriComponent(QStringLiteral("https://a.b/c?d=e&f=g h!~*'()ä")),
              QStringLiteral("https%3A%2F%2Fa.b%2Fc%3Fd%3De%26f%3Dg%20h!~*'()%C3%A4"));
}

TEST(LinkPreviewHelpersTest, YouTubeIds) {
    const LinkPreviewSettings settings;
    struct Case {
        const char *url;
        std::optional<QString> id;
    };
    // An id becomes a path segment of the thumbnail address, so one containing slashes and dots
    // such as `a/../../b` is refused; it would point to a different path.
    const Case cases[] = {
        {"https://youtu.be/abc", QStringLiteral("abc")},
        {"https://youtu.be/", std::nullopt},
        {"https://www.youtube.com/watch?v=xyz&list=1", QStringLiteral("xyz")},
        {"https://www.youtube.com/shorts/s1", QStringLiteral("s1")},
        {"https://www.youtube.com/shorts", std::nullopt},
        {"https://www.youtube.com/watch?v=a/../../b", std::nullopt},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.url);
        EXPECT_EQ(extractYouTubeId(QString::fromUtf8(each.url), settings), each.id);
    }
}

TEST(LinkPreviewHelpersTest, OnlyPublicAddresses) {
    struct Case {
        const char *address;
        bool isPublic;
    };
    const Case cases[] = {
        {"93.184.216.34", true},   {"127.0.0.1", false},   {"10.1.2.3", false},         {"172.16.0.1", false},
        {"172.32.0.1", true},      {"192.168.1.1", false}, {"169.254.169.254", false},  {"100.64.0.1", false},
        {"0.0.0.0", false},        {"224.0.0.1", false},   {"255.255.255.255", false},  {"::1", false},
        {"fe80::1", false},        {"fd00::1", false},     {"::ffff:127.0.0.1", false}, {"::ffff:10.0.0.1", false},
        {"2606:4700::1111", true}, {"::", false},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.address);
        EXPECT_EQ(media::isPublicAddress(QHostAddress(QString::fromLatin1(each.address))), each.isPublic);
    }
}

} // namespace
} // namespace cv::ui::chat
