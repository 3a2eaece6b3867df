#pragma once
// The page builders of the identity creation page ("/identity") and the
// dashboard ("/dashboard"), over the services of the application's locator.

#include <QString>
#include <optional>

#include "data/services/core/injector.h"
#include "domain/models/identity.h"

namespace cv {

void registerIdentityAndDashboardRoutes(Injector &locator);

// The notice the next dashboard built for this identity shows once (the
// identity page found an identity the user already had).
void setDashboardArrivalNotice(const Identity &identity, const QString &notice);
std::optional<QString> takeDashboardArrivalNotice(const Identity &identity);

} // namespace cv
