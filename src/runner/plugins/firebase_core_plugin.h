#pragma once
// The Firebase core plugin: registered so the set of plugins is complete, but
// the application never calls Firebase on the desktop, so it offers nothing.

#include "platform/plugin_registry.h"

namespace cv::runner {

class FirebaseCorePlugin final : public platform::Plugin {
public:
    QString pluginName() const override { return QString::fromLatin1(platform::names::kFirebaseCore); }
};

} // namespace cv::runner
