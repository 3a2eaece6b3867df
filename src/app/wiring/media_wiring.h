#pragma once
// Registers `media::MediaFetcher` and `media::NetworkImageLoader` lazily: the
// fetcher speaks for `AuthService`'s account, the loader keeps its disk cache
// in the instance's application-support folder.

namespace cv {

class Injector;

void registerMediaServices(Injector &locator);

} // namespace cv
