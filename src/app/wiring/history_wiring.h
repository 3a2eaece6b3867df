#pragma once
// Registers `MessageStore` and `ArchiveService` lazily in the service locator.
// Both take the database key from the `DatabaseKeySource` registered there
// (the encryption service's adapter), the storage scope, the scoped
// preferences and the REST client of the locator.

namespace cv {

class Injector;

void registerHistoryServices(Injector &locator);

} // namespace cv
