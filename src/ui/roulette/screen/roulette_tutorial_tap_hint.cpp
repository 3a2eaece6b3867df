/*
 * A text label that resets its own colour on every frame of an endless swing, starting at the
 * dimmest opacity.
 */
#include "ui/roulette/screen/roulette_tutorial_tap_hint.h"

#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"

namespace cv::roulette {

RouletteTutorialTapHint::RouletteTutorialTapHint(QWidget *parent)
    : ui::StyledText(QStringLiteral("TAP TO CONTINUE"),
                     {.font = ui::Fonts::text(11, QFont::ExtraBold),
                      .color = ui::whiteAt(0.35),
                      .letterSpacing = 3,
                      .lineHeight = 0},
                     parent) {
    setObjectName(QStringLiteral("tutorialTapHint"));
    setAlignment(Qt::AlignHCenter);
    // Mouse events pass through the words, so the label does not swallow the tap it asks for.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&_swing, &ui::AnimationController::valueChanged, this, [this] { setColor(ui::whiteAt(opacity())); });
    _swing.repeat(true);
}

// Halfway through a swing (0.5) this gives 0.60.
double RouletteTutorialTapHint::opacity() const { return ui::lerp(0.35, 0.85, _swing.value()); }

} // namespace cv::roulette
