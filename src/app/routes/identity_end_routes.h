#pragma once
// The page builders of the pages that end an identity ("/identity-expired",
// "/purge") and the opener of the identity edit page the dashboard awaits.

#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/core/injector.h"
#include "domain/models/identity.h"

namespace cv {

void registerIdentityEndRoutes(Injector &locator);

// Pushes the edit page over `from` with the identity; completes with the
// saved identity, or none when the user left without saving.
std::function<QCoro::Task<std::optional<Identity>>(QWidget *from, Identity identity)>
identityEditOpener(Injector &locator);

} // namespace cv
