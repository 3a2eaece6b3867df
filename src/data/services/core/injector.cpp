/*
 * Provides the process-wide Injector, built on the first call.
 */
#include "data/services/core/injector.h"

namespace cv {

Injector &injector() {
    static Injector instance;
    return instance;
}

} // namespace cv
