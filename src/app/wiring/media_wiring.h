#pragma once
// Registers `media::MediaFetcher` and `media::NetworkImageLoader` lazily: the
// fetcher speaks for `AuthService`'s account, the loader keeps its disk cache
// in the instance's application-support folder.

namespace cv {

class Injector;

void registerMediaServices(Injector &locator);

// Makes the locator's network image loader the source of every picture
// control, looked up at each use (none while it is not registered). The
// locator must outlive the picture controls: the start-up passes the
// process-wide one.
void installImageLoader(Injector &locator);

} // namespace cv
