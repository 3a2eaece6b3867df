#pragma once
// What the reveal shows at t (0..1 over 3200 ms): the photo fades in and
// sharpens out of a blur, the name is typed out, then the age and the
// caption fade in.

#include <QString>
#include <optional>

#include "domain/models/match.h"

namespace cv::safespace {

inline constexpr qint64 kRevealMs = 3200;
inline constexpr qint64 kCursorBlinkMs = 400;

struct RevealLook {
    double photoOpacity = 0;
    // Gaussian sigma of the photo's blur.
    double blurSigma = 0;
    double borderAlpha = 0;
    double glowBlur = 0;
    double glowSpread = 0;
    double glowAlpha = 0;
    // The typed part of the upper-cased name.
    QString typedName;
    double captionOpacity = 0;
    double ageOpacity = 0;
};

RevealLook revealLookAt(double t, const QString &name);

// The cursor follows the typed name in the first half of every 800 ms.
bool revealCursorVisible(qint64 epochMs);

// What the reveal uncovers of a match: the revealed profile where it has
// the value, the match's own fields otherwise.
struct RevealSubject {
    QString name;
    std::optional<QString> imageUrl;
    std::optional<qint64> age;
};
RevealSubject revealSubjectOf(const Match &match);

} // namespace cv::safespace
