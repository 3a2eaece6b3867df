#pragma once
// The page builders of the road in: the start decision ("/"), the login, the
// banned page, the onboarding and the identity-removed page, over the
// services of the application's locator.

#include "data/services/core/injector.h"
#include "ui/auth/shell_services.h"

namespace cv {

// The shell screens' hooks, each looking its service up when it runs.
ui::ShellServices shellServicesFrom(Injector &locator);

// The onboarding page as "/onboarding" builds it; `forceTour` opens the
// guided tour at once.
QWidget *buildOnboardingScreen(Injector &locator, const QString &token, bool forceTour);

// Registers the builders with AppRouter.
void registerShellRoutes(Injector &locator);

} // namespace cv
