#pragma once
// "TAP TO CONTINUE" in small, widely spaced white capitals whose opacity
// swings between 0.35 and 0.85 and back, 1400 ms each way.

#include "ui/runtime/animation_controller.h"
#include "ui/runtime/styled_text.h"

namespace cv::roulette {

class RouletteTutorialTapHint : public ui::StyledText {
    Q_OBJECT
public:
    static constexpr qint64 kSwingMs = 1400;

    explicit RouletteTutorialTapHint(QWidget *parent = nullptr);
    double opacity() const;

private:
    ui::AnimationController _swing{kSwingMs, this};
};

} // namespace cv::roulette
