#pragma once
// Registers the services beyond the five ready instances, each built at its
// first lookup: navigation, authentication and the REST client, the REST
// services, the live connection, presence and desktop notifications.

namespace cv {

class Injector;

void registerApplicationServices(Injector &locator);

} // namespace cv
