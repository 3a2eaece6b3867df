#pragma once
// Registers `AccountExportService` lazily in the service locator over the
// `ApiClient`. When an export runs it looks up `IdentityService` (the own
// identity), `SafeSpaceService` (the matches) and `MessageStore` (the local
// histories); one that is not registered counts as empty.
//
// The chat list of the identity service is reached through
// `AccountExportExtras` until that half of the service is registered.

#include <QList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "domain/models/chat_partner.h"

namespace cv {

class Injector;

struct AccountExportExtras {
    // IdentityService.cachedChats and IdentityService.getChats.
    std::function<std::optional<QList<ChatPartner>>()> cachedChats;
    std::function<QCoro::Task<QList<ChatPartner>>()> getChats;
};

void registerAccountExportService(Injector &locator, AccountExportExtras extras = {});

} // namespace cv
