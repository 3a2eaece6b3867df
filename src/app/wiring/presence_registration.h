#pragma once
// Registration of `PresenceService` in the service locator.

namespace cv {

class Injector;

// A lazy singleton built at its first lookup with the `ApiClient` and the
// `WebSocketService` registered by then.
void registerPresenceService(Injector &locator);

} // namespace cv
