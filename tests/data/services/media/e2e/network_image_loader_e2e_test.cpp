// Pictures from the stand-in backend through the shared image loader: the
// backend serves its media only to a signed-in user, so the loader's token
// is what makes the picture load.

#include <QBuffer>
#include <QTemporaryDir>

#include "backend_fixture.h"
#include "config/app_config.h"
#include "core/api.h"
#include "data/services/media/chat_media_service.h"
#include "data/services/media/network_image_loader.h"
#include "signed_in_api_client.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using cv::test::runTask;

class TokenSession : public ApiSession {
public:
    explicit TokenSession(std::optional<QString> token) : _token(std::move(token)) {}
    QCoro::Task<std::optional<QString>> accessToken() override {
        std::optional<QString> current = _token;
        co_return current;
    }
    QCoro::Task<RefreshOutcome> refreshSessionOutcome() override { co_return RefreshOutcome::failed; }
    QCoro::Task<void> logout() override { co_return; }

private:
    std::optional<QString> _token;
};

class ImageLoaderAgainstBackend : public backend::test::BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        AppConfig::setHost(QStringLiteral("127.0.0.1:%1").arg(server->port()));
        me = signIn(QStringLiteral("me@example.com"));
        QImage image(6, 4, QImage::Format_ARGB32);
        image.fill(Qt::yellow);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // A profile photo: the backend serves it to signed-in users only.
        photoUrl = QUrl(backend::mediaUrl(server->context(),
                                          backend::storeMedia(server->context(), me.accountUuid, png, "image/jpeg")));
    }

    std::unique_ptr<media::NetworkImageLoader> loaderWith(std::optional<QString> token) {
        auto fetcher = std::make_shared<media::MediaFetcher>(std::make_shared<TokenSession>(std::move(token)));
        media::ImageLoaderSettings settings;
        const QString root = folder.path();
        settings.supportFolder = [root] { return std::optional<QString>(root); };
        return std::make_unique<media::NetworkImageLoader>(fetcher, std::move(settings));
    }

    QTemporaryDir folder;
    backend::test::Session me;
    QUrl photoUrl;
};

TEST_F(ImageLoaderAgainstBackend, TheSignedInUsersTokenLoadsTheBackendsPicture) {
    const QImage image = runTask(loaderWith(me.accessToken)->load(photoUrl));
    EXPECT_EQ(image.size(), QSize(6, 4));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::yellow));
}

TEST_F(ImageLoaderAgainstBackend, WithoutAValidTokenThePictureFails) {
    EXPECT_THROW(runTask(loaderWith(QStringLiteral("not-a-token"))->load(photoUrl)), media::MediaFetchError);
    EXPECT_THROW(runTask(loaderWith(std::nullopt)->load(photoUrl)), media::NoAccessTokenError);
}

} // namespace
} // namespace cv
