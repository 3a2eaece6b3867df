/*
 * Checks that the image source set by installImageLoader() holds no loader itself: imageSource()
 * resolves it from the injector, which builds it at the first lookup and gives null while none is
 * registered.
 */
#include <gtest/gtest.h>

#include "app/wiring/media_wiring.h"
#include "data/services/core/injector.h"
#include "data/services/media/image_source.h"
#include "data/services/media/media_fetcher.h"
#include "data/services/media/network_image_loader.h"

namespace cv {
namespace {

class ImageLoaderWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        injector().reset();
        installImageLoader(injector());
    }
    void TearDown() override {
        media::setImageSource(nullptr);
        injector().reset();
    }

    // Counts the loaders the locator builds.
    void registerLoader() {
        // The factory captures the fixture, so TearDown() must reset the injector before the
        // fixture goes away.
        injector().registerLazySingleton<media::NetworkImageLoader>([this] {
            ++built;
            return std::make_shared<media::NetworkImageLoader>(std::make_shared<media::MediaFetcher>(nullptr),
                                                               media::ImageLoaderSettings{});
        });
    }

    int built = 0;
};

TEST_F(ImageLoaderWiringTest, ThePictureControlsGetTheLoaderAtTheirFirstPictureAndOnlyWhileItIsRegistered) {
    EXPECT_EQ(media::imageSource(), nullptr);

    registerLoader();
    EXPECT_EQ(built, 0);
    // A weak pointer, because a shared one held here would itself keep the loader alive and
    // expired() could not become true below.
    std::weak_ptr<media::ImageSource> first = media::imageSource();
    EXPECT_EQ(built, 1);
    EXPECT_EQ(first.lock(), injector().get<media::NetworkImageLoader>());
    EXPECT_EQ(media::imageSource(), first.lock());

    // A new registration (a new start in the same process) replaces it; the
    // earlier loader is not kept alive.
    injector().reset();
    EXPECT_EQ(media::imageSource(), nullptr);
    EXPECT_TRUE(first.expired());
    registerLoader();
    EXPECT_EQ(media::imageSource(), injector().get<media::NetworkImageLoader>());
    // One build for each of the two registrations; the repeated lookups added none.
    EXPECT_EQ(built, 2);
}

} // namespace
} // namespace cv
