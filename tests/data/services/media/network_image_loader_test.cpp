#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "data/services/media/network_image_loader.h"
#include "support/task_runner.h"
#include "support/test_http_server.h"
#include "util/private_files.h"

namespace cv::media {
namespace {

using test::Reply;
using test::TestRequest;
using test::TestResponse;

QByteArray pngBytes(QColor colour = Qt::red, QSize size = QSize(4, 3)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The account's session: a token that a refresh replaces.
class FakeSession : public ApiSession {
public:
    QCoro::Task<std::optional<QString>> accessToken() override {
        ++tokenReads;
        // A copy: co_return moves from the expression it is given.
        std::optional<QString> current = token;
        co_return current;
    }
    QCoro::Task<RefreshOutcome> refreshSessionOutcome() override {
        ++refreshes;
        if (!renewedToken) co_return RefreshOutcome::failed;
        token = renewedToken;
        co_return RefreshOutcome::refreshed;
    }
    QCoro::Task<void> logout() override { co_return; }
    QString accountScope() const override { return scope; }

    std::optional<QString> token = QStringLiteral("first");
    std::optional<QString> renewedToken;
    QString scope = QStringLiteral("acc1");
    int tokenReads = 0;
    int refreshes = 0;
};

class NetworkImageLoaderTest : public ::testing::Test {
protected:
    NetworkImageLoaderTest() {
        backend = std::make_unique<test::TestHttpServer>([](const TestRequest &, Reply reply) {
            reply({200, {{"Content-Type", "image/png"}}, pngBytes()});
        });
        other.setHandler([](const TestRequest &, Reply reply) { reply({200, {}, pngBytes(Qt::blue)}); });
        const QUrl origin(backend->origin());
        fetcher = std::make_shared<MediaFetcher>(session, [origin] { return origin; });
        loader = makeLoader();
    }

    std::unique_ptr<NetworkImageLoader> makeLoader(ImageLoaderSettings settings = {}) {
        const QString root = folder.path();
        settings.supportFolder = [root] { return std::optional<QString>(root); };
        return std::make_unique<NetworkImageLoader>(fetcher, std::move(settings));
    }

    QImage load(const QUrl &url) { return test::runTask(loader->load(url)); }

    QTemporaryDir folder;
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    std::unique_ptr<test::TestHttpServer> backend;
    test::TestHttpServer other;
    std::shared_ptr<MediaFetcher> fetcher;
    std::unique_ptr<NetworkImageLoader> loader;
};

TEST_F(NetworkImageLoaderTest, TheTokenGoesOnlyToTheBackendOrigin) {
    EXPECT_EQ(load(backend->url("/photos/1.png?sig=abc")).pixelColor(0, 0), QColor(Qt::red));
    ASSERT_EQ(backend->requests().size(), 1);
    EXPECT_EQ(backend->requests()[0].header("Authorization"), QByteArray("Bearer first"));
}

// A photo address the server gave is https or the backend's own; plain http
// elsewhere (another local service here) and user information are refused.
TEST_F(NetworkImageLoaderTest, ServerGivenAddressesAreHttpsOrTheBackendsOwn) {
    const QUrl refused[] = {
        other.url("/a.png"),
        QUrl(QStringLiteral("http://user@127.0.0.1:%1/photos/1.png").arg(backend->port())),
    };
    for (const QUrl &url : refused) {
        SCOPED_TRACE(url.toString().toStdString());
        EXPECT_THROW(load(url), MediaFetchError);
    }
    EXPECT_TRUE(other.requests().isEmpty());
    EXPECT_TRUE(backend->requests().isEmpty());
}

TEST_F(NetworkImageLoaderTest, ARedirectAwayFromTheBackendLosesTheToken) {
    const QByteArray target = other.url("/moved.png").toEncoded();
    backend->setHandler([target](const TestRequest &, Reply reply) { reply({302, {{"Location", target}}, {}}); });
    EXPECT_EQ(load(backend->url("/photos/2.png")).pixelColor(0, 0), QColor(Qt::blue));
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_FALSE(other.requests()[0].header("Authorization").has_value());
}

TEST_F(NetworkImageLoaderTest, OnlyHttpAndHttpsAreLoaded) {
    const QString cases[] = {
        QStringLiteral("file:///etc/passwd"),    QStringLiteral("data:image/png;base64,iVBORw0KGgo="),
        QStringLiteral("ftp://127.0.0.1/a.png"), QStringLiteral("javascript:alert(1)"),
        QStringLiteral("/photos/relative.png"),  QStringLiteral("http:///no-host.png"),
    };
    for (const QString &url : cases) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_THROW(load(QUrl(url)), MediaFetchError);
    }
    EXPECT_TRUE(backend->requests().isEmpty());
}

TEST_F(NetworkImageLoaderTest, ConcurrentLoadsOfOneUrlShareOneRequest) {
    std::vector<Reply> held;
    backend->setHandler([&held](const TestRequest &, Reply reply) { held.push_back(std::move(reply)); });
    std::optional<QImage> first;
    std::optional<QImage> second;
    auto collect = [](NetworkImageLoader *at, QUrl url, std::optional<QImage> *out) -> QCoro::Task<void> {
        *out = co_await at->load(url);
    };
    const QUrl url = backend->url("/photos/shared.png");
    collect(loader.get(), url, &first);
    collect(loader.get(), url, &second);
    ASSERT_TRUE(test::waitUntil([&] { return !held.empty(); }));
    held.front()({200, {}, pngBytes()});
    ASSERT_TRUE(test::waitUntil([&] { return first && second; }));
    EXPECT_EQ(backend->requests().size(), 1);
    EXPECT_FALSE(first->isNull());
    EXPECT_EQ(first->size(), second->size());
}

TEST_F(NetworkImageLoaderTest, CachedPicturesLoadWithTheServerStopped) {
    const QUrl url = backend->url("/photos/3.png");
    load(url);
    backend.reset();
    // Memory first, then the account's disk cache after memory is gone.
    EXPECT_TRUE(loader->cached(url).has_value());
    EXPECT_FALSE(load(url).isNull());
    loader = makeLoader();
    EXPECT_FALSE(loader->cached(url).has_value());
    EXPECT_EQ(load(url).pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(NetworkImageLoaderTest, TheDiskCacheIsOwnerOnlyAndBelongsToTheAccount) {
    const QUrl url = backend->url("/photos/4.png");
    load(url);
    const QString mine = *loader->cacheFolderFor(StorageScope(QStringLiteral("acc1")));
    ASSERT_TRUE(QFileInfo(mine).isDir());
    const QFileInfoList files = QDir(mine).entryInfoList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].permissions() & private_files::kGroupAndOthers, QFileDevice::Permissions());

    // Another account does not see it and fetches for itself.
    session->scope = QStringLiteral("acc2");
    EXPECT_FALSE(loader->cached(url).has_value());
    load(url);
    EXPECT_EQ(backend->requests().size(), 2);

    test::runTask(loader->deleteAccountCache(StorageScope(QStringLiteral("acc1"))));
    EXPECT_FALSE(QFileInfo::exists(mine));
    EXPECT_TRUE(QFileInfo(*loader->cacheFolderFor(StorageScope(QStringLiteral("acc2")))).isDir());
    session->scope = QStringLiteral("acc1");
    EXPECT_FALSE(loader->cached(url).has_value());
}

TEST_F(NetworkImageLoaderTest, A401IsRetriedOnceAfterARefreshWithTheNewToken) {
    backend->setHandler([](const TestRequest &request, Reply reply) {
        if (request.header("Authorization") == QByteArray("Bearer renewed"))
            reply({200, {}, pngBytes()});
        else
            reply({401, {}, {}});
    });
    session->renewedToken = QStringLiteral("renewed");
    EXPECT_FALSE(load(backend->url("/photos/5.png")).isNull());
    EXPECT_EQ(session->refreshes, 1);
    ASSERT_EQ(backend->requests().size(), 2);
    EXPECT_EQ(backend->requests()[1].header("Authorization"), QByteArray("Bearer renewed"));
}

TEST_F(NetworkImageLoaderTest, A401AfterTheRefreshFailsWithoutAThirdRequest) {
    backend->setHandler([](const TestRequest &, Reply reply) { reply({401, {}, {}}); });
    session->renewedToken = QStringLiteral("renewed");
    EXPECT_THROW(load(backend->url("/photos/6.png")), MediaFetchError);
    EXPECT_EQ(session->refreshes, 1);
    EXPECT_EQ(backend->requests().size(), 2);
}

TEST_F(NetworkImageLoaderTest, TheTokenIsReadWhenEachRequestStarts) {
    load(backend->url("/photos/7.png"));
    session->token = QStringLiteral("later");
    load(backend->url("/photos/8.png"));
    ASSERT_EQ(backend->requests().size(), 2);
    EXPECT_EQ(backend->requests()[1].header("Authorization"), QByteArray("Bearer later"));
}

TEST_F(NetworkImageLoaderTest, ABackendPictureWithoutATokenIsNotRequested) {
    session->token.reset();
    EXPECT_THROW(load(backend->url("/photos/9.png")), NoAccessTokenError);
    EXPECT_TRUE(backend->requests().isEmpty());
}

// The memory cache keeps pictures at most as long as they are ever shown: a
// camera photo is decoded smaller, in its own proportions; a small one as it is.
TEST_F(NetworkImageLoaderTest, LargePicturesAreKeptAtTheSizeTheyAreShown) {
    struct Case {
        QSize sent;
        QSize kept;
    };
    const Case cases[] = {
        {{400, 300}, {100, 75}},
        {{300, 400}, {75, 100}},
        {{100, 60}, {100, 60}},
        {{40, 30}, {40, 30}},
    };
    ImageLoaderSettings settings;
    settings.keptSide = 100;
    loader = makeLoader(settings);
    int n = 0;
    for (const Case &each : cases) {
        const QByteArray picture = pngBytes(Qt::green, each.sent);
        backend->setHandler([picture](const TestRequest &, Reply reply) { reply({200, {}, picture}); });
        const QUrl url = backend->url(QStringLiteral("/photo%1.png").arg(n++));
        EXPECT_EQ(load(url).size(), each.kept) << each.sent.width() << "x" << each.sent.height();
        // From the disk cache too, once the memory cache forgot it.
        loader->clearMemory();
        EXPECT_EQ(load(url).size(), each.kept) << "from disk";
    }
}

TEST_F(NetworkImageLoaderTest, BadAnswersFail) {
    struct Case {
        const char *name;
        TestResponse answer;
    };
    const Case cases[] = {
        {"status", {404, {}, pngBytes()}},
        {"not a picture", {200, {}, "<html>hello</html>"}},
        {"too large", {200, {}, QByteArray(2048, 'x') + pngBytes()}},
    };
    ImageLoaderSettings settings;
    settings.limits.maxBytes = 1024;
    loader = makeLoader(settings);
    int n = 0;
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const TestResponse answer = each.answer;
        backend->setHandler([answer](const TestRequest &, Reply reply) { reply(answer); });
        EXPECT_THROW(load(backend->url(QStringLiteral("/bad%1.png").arg(n++))), MediaFetchError);
        EXPECT_EQ(backend->requests().size(), n);
    }
}

} // namespace
} // namespace cv::media
