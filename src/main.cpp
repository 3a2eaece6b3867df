// The entry point of the application library: the runner calls it once per
// window with the engine context.
#include "app/startup.h"
#include "platform/engine_context.h"

extern "C" __attribute__((visibility("default"))) int corvantis_app_main(cv::platform::EngineContext *context) {
    if (!context || !context->view) return 1;
    return cv::startApplication(*context);
}
