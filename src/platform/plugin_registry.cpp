/*
 * Keeps one process-wide pointer to the registry in use; it starts at a built-in registry and null
 * is replaced by an empty one, so plugins() can always dereference it.
 */
#include "platform/plugin_registry.h"

namespace cv::platform {

namespace {
PluginRegistry *&current() {
    static PluginRegistry fallback;
    static PluginRegistry *registry = &fallback;
    return registry;
}
} // namespace

PluginRegistry &plugins() { return *current(); }

void setPlugins(PluginRegistry *registry) {
    static PluginRegistry empty;
    current() = registry ? registry : &empty;
}

void forgetPlugins(const PluginRegistry *registry) {
    if (current() == registry) setPlugins(nullptr);
}

} // namespace cv::platform
