/*
 * Gives the account export its data as closures over the locator instead of fixed services. Each
 * closure looks its service up when the export calls it, so the registration order does not
 * matter. The caller's extras are passed through unchanged.
 */
#include "app/wiring/export_wiring.h"

#include "data/services/api/api_client.h"
#include "data/services/core/injector.h"
#include "data/services/export/account_export_service.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/identity_service.h"
#include "data/services/safespace/safe_space_service.h"

namespace cv {

namespace {

// Takes the service by value so that the coroutine frame keeps it alive while getMatches is
// suspended.
QCoro::Task<QList<Match>> fetchMatches(std::shared_ptr<SafeSpaceService> safespace) {
    if (!safespace) co_return QList<Match>();
    co_return co_await safespace->getMatches();
}

QCoro::Task<std::optional<std::vector<Json>>> loadHistory(std::shared_ptr<MessageStore> store, QString key) {
    if (!store) co_return std::nullopt;
    co_return co_await store->load(std::move(key));
}

AccountExportSources sourcesOver(Injector &locator, const AccountExportExtras &extras) {
    Injector *at = &locator;
    AccountExportSources sources;
    sources.cachedChats = extras.cachedChats;
    sources.getChats = extras.getChats;
    // Gives nullopt in three cases: no identity service, no cached identity, or a cached identity
    // whose own id is not set.
    sources.ownIdentityId = [at]() -> std::optional<QString> {
        auto identities = at->find<IdentityService>();
        if (!identities || !identities->cachedIdentity()) return std::nullopt;
        return identities->cachedIdentity()->id;
    };
    sources.cachedMatches = [at]() -> std::optional<QList<Match>> {
        auto safespace = at->find<SafeSpaceService>();
        return safespace ? safespace->cachedMatches() : std::nullopt;
    };
    // A plain lambda that calls a coroutine: the service is resolved first and handed over, so the
    // running task needs nothing from the closure.
    sources.getMatches = [at] { return fetchMatches(at->find<SafeSpaceService>()); };
    sources.loadHistory = [at](QString key) { return loadHistory(at->find<MessageStore>(), std::move(key)); };
    return sources;
}

} // namespace

void registerAccountExportService(Injector &locator, AccountExportExtras extras) {
    locator.registerLazySingleton<AccountExportService>([&locator, extras] {
        return std::make_shared<AccountExportService>(locator.get<ApiClient>(), sourcesOver(locator, extras));
    });
}

} // namespace cv
