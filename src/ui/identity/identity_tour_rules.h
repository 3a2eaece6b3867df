#pragma once
// What the identity part of the tour shows as the form stands: where the
// pointer points, how the mascot feels, when the pointer moves on by itself,
// and where the mascot flies while the page implodes into the dashboard.
// Pure functions, so the rules are tested as tables.

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>

#include "ui/tour/mascot/mascot_look.h"

namespace cv::identity {

// The form as the tour sees it.
struct IdentityTourForm {
    QString nickname;
    bool nameFocused = false;
    bool hasPhoto = false;
    bool hasZemi = false;
    bool hasGender = false;
    bool hasAge = false;
    bool formValid = false;
    // The photo nudge has run out: the pointer no longer waits for a photo.
    bool nudged = false;
};

// A nickname of at least four characters once trimmed.
bool tourNicknameComplete(const QString &nickname);

// The anchor id the pointer shows: "name", "avatar", "zemi", "gender", "age"
// or "submit".
QString identityCoachTarget(const IdentityTourForm &form);
ui::MascotState identityTourMood(const IdentityTourForm &form);

// Whether the photo nudge's timer starts now (it runs at most once).
bool shouldStartPhotoNudge(const IdentityTourForm &form, bool nudgeTimerExists);

// The nickname field's activity since the last update: the settle timer is
// dropped when the field lost focus, restarted when the name changed or the
// focus came back (and only kept running for a complete name).
struct NameActivity {
    bool cancelSettle = false;
    bool startSettle = false;
};
NameActivity nameActivity(const QString &trimmedName, bool focused, const QString &lastName, bool wasFocused);

// Where the mascot is while the page implodes, at transition value `v`.
struct TransitionMascotPose {
    QPointF position;
    double scale = 1;
    double opacity = 1;
    // Radians, clockwise.
    double rotation = 0;
    QPointF gaze;
    bool visible() const { return opacity > 0 && scale > 0; }
};
// `avatarCentre`: the photo picker's centre on screen, none when it is not
// laid out.
TransitionMascotPose transitionMascotPose(double v, std::optional<QPointF> avatarCentre, QSizeF screen);

} // namespace cv::identity
