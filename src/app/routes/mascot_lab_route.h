#pragma once
// The mascot lab's page, opened from the debug console.

#include "data/services/core/injector.h"

namespace cv {

void registerMascotLabRoute(Injector &locator);

} // namespace cv
