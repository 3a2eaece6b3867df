#pragma once
// Registers `KeyBackupService`, `EncryptionService` and the `DatabaseKeySource`
// that the message store and the archive read the database key from, all
// lazily: each is built at its first lookup from the services registered by
// then (`ApiClient`, `ScopedSecureStorage`, `DeviceIdentity`).

namespace cv {

class Injector;

void registerEncryptionServices(Injector &locator);

} // namespace cv
