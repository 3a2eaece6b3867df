/*
 * Registers the message store and the archive service as factories that resolve their dependencies
 * inside the lambda, at the first lookup. Both ask the locator for the same DatabaseKeySource
 * type, so that source can be registered after this call as long as it is there by then.
 */
#include "app/wiring/history_wiring.h"

#include "data/services/api/api_client.h"
#include "data/services/core/injector.h"
#include "data/services/history/archive_service.h"
#include "data/services/history/message_store.h"
#include "data/services/storage/scoped_prefs.h"
#include "data/services/storage/storage_scope.h"

namespace cv {

void registerHistoryServices(Injector &locator) {
    locator.registerLazySingleton<MessageStore>([&locator] {
        return std::make_shared<MessageStore>(locator.get<DatabaseKeySource>(), locator.get<StorageScope>());
    });
    locator.registerLazySingleton<ArchiveService>([&locator] {
        return std::make_shared<ArchiveService>(locator.get<ApiClient>(), locator.get<DatabaseKeySource>(),
                                                locator.get<ScopedPrefs>());
    });
}

} // namespace cv
