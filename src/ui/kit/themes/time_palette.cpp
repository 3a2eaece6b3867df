/*
 * Supplies the two fixed palettes and the blend between them. night() and day() each build their
 * palette at the first call and then return the same object, forPhase() picks one, and lerp()
 * returns a new value and leaves its inputs alone. TimeOfDayBuilder tells palettes apart by name
 * alone, so the names must stay distinct.
 */
#include "ui/kit/themes/time_palette.h"

#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"

namespace cv::ui {

QString toString(TimeOfDayPhase phase) {
    return phase == TimeOfDayPhase::night ? QStringLiteral("TimeOfDayPhase.night")
                                          : QStringLiteral("TimeOfDayPhase.day");
}

const TimePalette &TimePalette::night() {
    // The values are matched by position. Swapping two colours, numbers or texts would still
    // compile, so keep the order the same here and in day().
    static const TimePalette palette{argb(0xFF09090F),
                                     argb(0xFF6366F1),
                                     argb(0xFF8B5CF6),
                                     argb(0xFF4F46E5),
                                     argb(0xFF8B5CF6),
                                     argb(0xFF6366F1),
                                     argb(0xFF8B5CF6),
                                     0.28,
                                     0.48,
                                     0.68,
                                     QStringLiteral("YOUR NIGHT. YOUR ZEMI."),
                                     QStringLiteral("Create your identity.\nConnect."),
                                     QStringLiteral("FIND YOUR ZEMI"),
                                     QStringLiteral("THE NIGHT IS YOURS"),
                                     icons::nightsStay,
                                     QStringLiteral("night")};
    return palette;
}

const TimePalette &TimePalette::day() {
    // The three numbers are lower than the night ones (0.18, 0.36 and 0.58 against 0.28, 0.48 and
    // 0.68), and a fade moves between them.
    static const TimePalette palette{argb(0xFF060E0A),
                                     argb(0xFF00E676),
                                     argb(0xFF1DE9B6),
                                     argb(0xFF00BFA5),
                                     argb(0xFF00E676),
                                     argb(0xFF00897B),
                                     argb(0xFF00695C),
                                     0.18,
                                     0.36,
                                     0.58,
                                     QStringLiteral("YOUR DAY. YOUR ZEMI."),
                                     QStringLiteral("Create your identity.\nConnect."),
                                     QStringLiteral("FIND YOUR ZEMI"),
                                     QStringLiteral("THE DAY IS YOURS"),
                                     icons::spa,
                                     QStringLiteral("day")};
    return palette;
}

const TimePalette &TimePalette::forPhase(TimeOfDayPhase phase) {
    // Any phase other than night gets the day palette.
    return phase == TimeOfDayPhase::night ? night() : day();
}

TimePalette TimePalette::lerp(const TimePalette &a, const TimePalette &b, double t) {
    // Starting from a copy of `b` means that whatever isn't blended below, such as the name, is
    // the target's from the start, even at t = 0. A palette taken in the middle of a fade
    // therefore carries the target's name.
    TimePalette result = b;
    // Each fading member needs its own line here; a new one without it would jump to its final
    // value when the fade begins.
    result.background = lerpColor(a.background, b.background, t);
    result.aurora1 = lerpColor(a.aurora1, b.aurora1, t);
    result.aurora2 = lerpColor(a.aurora2, b.aurora2, t);
    result.aurora3 = lerpColor(a.aurora3, b.aurora3, t);
    result.accent = lerpColor(a.accent, b.accent, t);
    result.gradientStart = lerpColor(a.gradientStart, b.gradientStart, t);
    result.gradientEnd = lerpColor(a.gradientEnd, b.gradientEnd, t);
    // `t` isn't clamped here, so callers should keep it within 0 to 1. Going from 0.28 to 0.18, t
    // = 0.5 gives 0.28 - 0.10 * 0.5 = 0.23.
    result.scrimTop = a.scrimTop + (b.scrimTop - a.scrimTop) * t;
    result.scrimMiddle = a.scrimMiddle + (b.scrimMiddle - a.scrimMiddle) * t;
    result.scrimBottom = a.scrimBottom + (b.scrimBottom - a.scrimBottom) * t;
    return result;
}

} // namespace cv::ui
