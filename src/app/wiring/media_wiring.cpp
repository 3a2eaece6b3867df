/*
 * Wires picture loading in two steps: the factories for the fetcher and the loader, then the
 * provider through which picture controls reach the loader. The provider checks the registration
 * first, so the two steps may run in either order.
 */
#include "app/wiring/media_wiring.h"

#include "data/services/auth/auth_service.h"
#include "data/services/core/injector.h"
#include "data/services/media/image_source.h"
#include "data/services/media/media_fetcher.h"
#include "data/services/media/network_image_loader.h"
#include "data/services/storage/instance_isolation.h"

namespace cv {

void registerMediaServices(Injector &locator) {
    locator.registerLazySingleton<media::MediaFetcher>(
        [&locator] { return std::make_shared<media::MediaFetcher>(locator.get<AuthService>()); });
    locator.registerLazySingleton<media::NetworkImageLoader>([&locator] {
        media::ImageLoaderSettings settings;
        // Passed as a function, so the folder is determined when the loader asks for it and not
        // while the settings are filled.
        settings.supportFolder = [] { return applicationSupportFolder(); };
        return std::make_shared<media::NetworkImageLoader>(locator.get<media::MediaFetcher>(), std::move(settings));
    });
}

void installImageLoader(Injector &locator) {
    media::setImageSourceProvider([&locator]() -> std::shared_ptr<media::ImageSource> {
        if (!locator.isRegistered<media::NetworkImageLoader>()) return nullptr;
        return locator.get<media::NetworkImageLoader>();
    });
}

} // namespace cv
