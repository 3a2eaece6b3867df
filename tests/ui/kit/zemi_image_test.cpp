/*
 * Checks when ZemiImage shows a picture or its placeholder, and what it logs, against a source
 * that answers from fixed addresses. The fixture installs that source process-wide and empties the
 * log buffer before a test hands over its addresses. A picture in memory shows at once; others go
 * through a load, whose outcome the tests wait for.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "data/services/core/logger.h"
#include "data/services/media/image_source.h"
#include "data/services/media/media_fetcher.h"
#include "support/task_runner.h"
#include "ui/kit/zemi_image.h"

namespace cv::ui {
namespace {

// Pictures by address; any other address fails, "no-token" as the loader fails without a token.
class FixedImages : public media::ImageSource {
public:
    std::optional<QImage> cached(const QUrl &url) const override {
        if (!inMemory.contains(url.toString())) return std::nullopt;
        return picture();
    }
    QCoro::Task<QImage> load(QUrl url) override {
        // Noted before the checks, so failing loads are listed too.
        loads << url.toString();
        // Only the path decides; host and query play no part. A throw here reaches whoever awaits
        // the task.
        if (url.path() == QLatin1String("/no-token")) throw media::NoAccessTokenError("no token");
        if (url.path() != QLatin1String("/ok.png")) throw media::MediaFetchError("HTTP 404");
        co_return picture();
    }
    QCoro::Task<QImage> loadPartnerImage(QUrl url) override { co_return co_await load(url); }
    void precache(const QUrl &url) override { precached << url.toString(); }

    static QImage picture() {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::green);
        return image;
    }

    QStringList loads;
    QStringList precached;
    QStringList inMemory;
};

class ZemiImageTest : public ::testing::Test {
protected:
    ZemiImageTest() {
        // images has its initialiser in the class, which runs before this body, so the source
        // exists here.
        media::setImageSource(images);
        // The buffer is shared by the process; without the reset, lines of earlier tests would be
        // counted.
        Logger::resetForTests();
    }
    ~ZemiImageTest() override { media::setImageSource(nullptr); }

    QStringList errorLines() const { return Logger::buffer().filter(QStringLiteral("ZemiImage:")); }

    std::shared_ptr<FixedImages> images = std::make_shared<FixedImages>();
};

TEST_F(ZemiImageTest, WithoutAnAddressThePlaceholderStaysAndNothingLoads) {
    ZemiImage image;
    EXPECT_FALSE(image.showsPicture());
    EXPECT_TRUE(images->loads.isEmpty());
    EXPECT_TRUE(errorLines().isEmpty());
}

TEST_F(ZemiImageTest, APictureInMemoryShowsAtOnce) {
    images->inMemory << QStringLiteral("https://cdn.example/ok.png");
    ZemiImage image(QStringLiteral("https://cdn.example/ok.png"));
    EXPECT_TRUE(image.showsPicture());
    EXPECT_TRUE(images->loads.isEmpty());
}

TEST_F(ZemiImageTest, AFailedLoadReturnsToThePlaceholderAndLogsWithoutTheQuery) {
    ZemiImage image(QStringLiteral("https://cdn.example/ok.png"));
    // The picture has to be there first, or its absence after the failed load would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return image.showsPicture(); }));
    image.setUrl(QStringLiteral("https://cdn.example/missing.png?sig=secret"));
    ASSERT_TRUE(test::waitUntil([&] { return !image.showsPicture(); }));
    // Also guards the index below, which needs a line to be there.
    ASSERT_EQ(errorLines().size(), 1);
    EXPECT_TRUE(errorLines()[0].contains("ZemiImage: failed to load url=https://cdn.example/missing.png"));
    EXPECT_FALSE(errorLines()[0].contains("secret"));
}

TEST_F(ZemiImageTest, NoTokenWritesItsOwnLine) {
    ZemiImage image(QStringLiteral("http://backend.example/no-token"));
    // Waits for the log line, as the picture is missing from the start and its absence would not
    // show that the load had ended.
    ASSERT_TRUE(test::waitUntil([&] { return !errorLines().isEmpty(); }));
    EXPECT_TRUE(errorLines()[0].contains("ZemiImage: no access token available, url=http://backend.example/no-token"));
    EXPECT_FALSE(image.showsPicture());
}

TEST_F(ZemiImageTest, PrecacheSkipsEmptyAddresses) {
    ZemiImage::precacheUrls({QString(), QStringLiteral("https://cdn.example/a.png"), QString()});
    EXPECT_EQ(images->precached, QStringList{QStringLiteral("https://cdn.example/a.png")});
}

} // namespace
} // namespace cv::ui
