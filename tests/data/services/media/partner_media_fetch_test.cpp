// Addresses a chat partner chose, through every way the client fetches them:
// pictures (GIFs, link-preview pictures, plain image messages) through the
// image loader, encrypted image and voice messages through the media fetcher.
// None may reach this machine or the local network, by its first address or
// by a redirect, none hides its host behind user information, and none
// carries the account's credentials.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <functional>

#include "data/services/media/network_image_loader.h"
#include "support/task_runner.h"
#include "support/test_http_server.h"

namespace cv::media {
namespace {

using test::Reply;
using test::TestRequest;
using test::TestResponse;

QByteArray pngBytes() {
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class TokenSession : public ApiSession {
public:
    QCoro::Task<std::optional<QString>> accessToken() override {
        co_return std::optional<QString>(QStringLiteral("t"));
    }
    QCoro::Task<RefreshOutcome> refreshSessionOutcome() override { co_return RefreshOutcome::failed; }
    QCoro::Task<void> logout() override { co_return; }
    QString accountScope() const override { return QStringLiteral("acc"); }
};

// Two local servers: the backend (the one local origin the client trusts)
// and another local service that nothing may reach.
class PartnerMediaFetchTest : public ::testing::Test {
protected:
    PartnerMediaFetchTest() {
        const QByteArray lanTarget = lan.url("/x").toEncoded();
        backend.setHandler([lanTarget](const TestRequest &request, Reply reply) {
            if (request.path == QLatin1String("/redirect")) {
                reply({302, {{"Location", lanTarget}}, {}});
                return;
            }
            reply({200, {{"Content-Type", "image/png"}}, pngBytes()});
        });
        lan.setHandler([](const TestRequest &, Reply reply) { reply({200, {}, pngBytes()}); });
        const QUrl origin(backend.origin());
        // Names resolve without DNS: "intranet.example" to a private address.
        auto resolver = [](QString host) -> QCoro::Task<QList<QHostAddress>> {
            if (host == QLatin1String("intranet.example")) co_return QList<QHostAddress>{QHostAddress("192.168.1.10")};
            co_return QList<QHostAddress>{QHostAddress("93.184.216.34")};
        };
        fetcher = std::make_shared<MediaFetcher>(
            std::make_shared<TokenSession>(), [origin] { return origin; }, std::make_shared<HttpTransport>(), resolver);
        ImageLoaderSettings settings;
        const QString root = folder.path();
        settings.supportFolder = [root] { return std::optional<QString>(root); };
        loader = std::make_unique<NetworkImageLoader>(fetcher, std::move(settings));
    }

    QTemporaryDir folder;
    test::TestHttpServer backend;
    test::TestHttpServer lan;
    std::shared_ptr<MediaFetcher> fetcher;
    std::unique_ptr<NetworkImageLoader> loader;
};

TEST_F(PartnerMediaFetchTest, LocalAddressesAreRefusedAtEveryHopByEveryEntryPoint) {
    struct Entry {
        const char *name;
        std::function<void(const QUrl &)> fetch;
    };
    const Entry entries[] = {
        {"GIF or link-preview picture", [this](const QUrl &url) { test::runTask(loader->loadPartnerImage(url)); }},
        {"IMAGE message",
         [this](const QUrl &url) { test::runTask(fetcher->fetchPartnerMedia(url, MediaKind::image)); }},
        {"VOICE message",
         [this](const QUrl &url) { test::runTask(fetcher->fetchPartnerMedia(url, MediaKind::voice)); }},
    };
    const QString lanPort = QString::number(lan.port());
    const QString backendPort = QString::number(backend.port());
    const QString addresses[] = {
        // Loopback, plain and secure.
        lan.origin() + QStringLiteral("/x.gif"),
        QStringLiteral("https://127.0.0.1:%1/x.gif").arg(lanPort),
        // The local network, by a name that resolves there.
        QStringLiteral("https://intranet.example:%1/x.gif").arg(lanPort),
        // User information before the (trusted) host.
        QStringLiteral("http://bank.example@127.0.0.1:%1/x.gif").arg(backendPort),
        // A trusted first address that redirects to another local service.
        backend.origin() + QStringLiteral("/redirect"),
    };
    for (const Entry &entry : entries) {
        for (const QString &address : addresses) {
            SCOPED_TRACE(std::string(entry.name) + " " + address.toStdString());
            try {
                entry.fetch(QUrl(address));
                ADD_FAILURE() << "fetched";
            } catch (const MediaFetchError &error) {
                EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("Media address refused")))
                    << error.what();
            }
        }
    }
    EXPECT_TRUE(lan.requests().isEmpty());
    for (const TestRequest &request : backend.requests())
        EXPECT_EQ(request.path, QStringLiteral("/redirect"));
}

TEST_F(PartnerMediaFetchTest, TheBackendsOwnMediaLoadsWithoutCredentials) {
    const QUrl picture = backend.url(QStringLiteral("/api/v1/media/abc"));
    EXPECT_EQ(test::runTask(fetcher->fetchPartnerMedia(picture, MediaKind::image)), pngBytes());
    EXPECT_EQ(test::runTask(fetcher->fetchPartnerMedia(picture, MediaKind::voice)), pngBytes());
    EXPECT_EQ(test::runTask(loader->loadPartnerImage(backend.url(QStringLiteral("/g.gif")))).size(), QSize(2, 2));
    ASSERT_EQ(backend.requests().size(), 3);
    for (const TestRequest &request : backend.requests())
        EXPECT_FALSE(request.header("Authorization").has_value());
}

} // namespace
} // namespace cv::media
