#pragma once
// Screen and display queries answered from QScreen.

#include "platform/screen_plugin.h"

namespace cv::runner {

class QtScreenPlugin final : public platform::ScreenPlugin {
public:
    QPoint cursorScreenPoint() const override;
    std::optional<platform::Display> primaryDisplay() const override;
    QList<platform::Display> allDisplays() const override;
};

} // namespace cv::runner
