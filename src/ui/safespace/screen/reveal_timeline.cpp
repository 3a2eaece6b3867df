/*
 * Computes the reveal's appearance purely from progress and name, so any moment can be drawn
 * without earlier state.
 */
#include "ui/safespace/screen/reveal_timeline.h"

#include <algorithm>
#include <cmath>

namespace cv::safespace {

namespace {
double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
} // namespace

RevealLook revealLookAt(double t, const QString &name) {
    RevealLook look;
    look.photoOpacity = clamp01(t / 0.2);
    // The blur is gone at t = 0.85, or 2720 ms; halfway there, at 0.425, sigma is 12.01.
    look.blurSigma = (1 - clamp01(t / 0.85)) * 24 + 0.01;
    look.borderAlpha = 0.25 + 0.25 * t;
    look.glowBlur = 30 + 30 * t;
    look.glowSpread = 4 * t;
    look.glowAlpha = 0.1 + 0.25 * t;
    const QString upper = name.toUpper();
    // Measured after upper-casing, which can lengthen a name (ß becomes SS).
    const auto length = upper.size();
    // Typing runs from t = 0.3 to 0.9: at 0.6 a six-letter name shows 3 letters.
    const auto typed = std::clamp<qsizetype>(std::lround(double(length) * clamp01((t - 0.3) / 0.6)), 0, length);
    look.typedName = upper.left(typed);
    look.captionOpacity = clamp01((t - 0.7) / 0.3);
    look.ageOpacity = look.captionOpacity;
    return look;
}

bool revealCursorVisible(qint64 epochMs) { return (epochMs / kCursorBlinkMs) % 2 == 0; }

RevealSubject revealSubjectOf(const Match &match) {
    RevealSubject subject;
    const std::optional<RevealProfile> &profile = match.profile;
    subject.name = profile && profile->name ? *profile->name : match.partnerNickname;
    subject.imageUrl = profile && profile->imageUrl ? profile->imageUrl : match.partnerImageUrl;
    // Age has no fallback, so without a profile it stays unset.
    if (profile) subject.age = profile->age;
    return subject;
}

} // namespace cv::safespace
