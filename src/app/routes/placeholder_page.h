#pragma once
// The page that stands in for a screen not built yet, on the application's
// atmosphere background (the time-of-day sky for the road in).

#include "routing/app_router.h"

namespace cv {

QWidget *atmospherePlaceholderPage(const AppRouter::RouteEntry &entry);

} // namespace cv
