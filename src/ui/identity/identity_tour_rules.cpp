/*
 * Derives the tour's pointer, mood, timer decisions and flight pose from the values passed in.
 * Nothing is remembered between calls: the caller keeps the timers, the last name and the focus
 * state.
 */
#include "ui/identity/identity_tour_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/runtime/curves.h"

namespace cv::identity {

namespace {
constexpr int kMinNicknameLength = 4;
}

bool tourNicknameComplete(const QString &nickname) { return nickname.trimmed().size() >= kMinNicknameLength; }

// The first unmet step wins, so the order of the checks is the order of the tour. A focused name
// field holds the pointer even when the name is complete.
QString identityCoachTarget(const IdentityTourForm &form) {
    if (!tourNicknameComplete(form.nickname) || form.nameFocused) return QStringLiteral("name");
    if (!form.hasPhoto && !form.nudged) return QStringLiteral("avatar");
    if (!form.hasZemi) return QStringLiteral("zemi");
    if (!form.hasGender) return QStringLiteral("gender");
    if (!form.hasAge) return QStringLiteral("age");
    return QStringLiteral("submit");
}

ui::MascotState identityTourMood(const IdentityTourForm &form) {
    if (form.nameFocused) return ui::MascotState::thinking;
    if (!tourNicknameComplete(form.nickname)) return ui::MascotState::talking;
    if (!form.hasPhoto && !form.nudged) return ui::MascotState::sad;
    if (form.formValid) return ui::MascotState::happy;
    return ui::MascotState::talking;
}

bool shouldStartPhotoNudge(const IdentityTourForm &form, bool nudgeTimerExists) {
    return !form.nudged && !nudgeTimerExists && tourNicknameComplete(form.nickname) && !form.nameFocused &&
           !form.hasPhoto;
}

// Gaining focus counts as activity even with an unchanged name. An incomplete name cancels the
// timer without starting another.
NameActivity nameActivity(const QString &trimmedName, bool focused, const QString &lastName, bool wasFocused) {
    if (!focused) return {.cancelSettle = true, .startSettle = false};
    const bool changed = trimmedName != lastName;
    const bool gained = !wasFocused;
    if (!changed && !gained) return {.cancelSettle = false, .startSettle = false};
    return {.cancelSettle = true, .startSettle = tourNicknameComplete(trimmedName)};
}

// Flight, shrinking and spin end at v = 0.6. Opacity rises until 0.08, holds until 0.5 and reaches
// 0 at 0.62; at 0.56 it is 0.5. Without a centre, a 1000 pixel high screen starts the flight at y
// = 320.
TransitionMascotPose transitionMascotPose(double v, std::optional<QPointF> avatarCentre, QSizeF screen) {
    const QPointF start = avatarCentre.value_or(QPointF(screen.width() / 2, 0.32 * screen.height()));
    const QPointF end(screen.width() / 2, screen.height() / 2);
    const double e = ui::curves::easeIn().transform(std::min(v / 0.6, 1.0));
    TransitionMascotPose pose;
    pose.position = start + (end - start) * e;
    pose.scale = 1 - e;
    pose.opacity = std::min(v / 0.08, 1.0) * (1 - std::clamp((v - 0.5) / 0.12, 0.0, 1.0));
    pose.rotation = e * 2.2 * std::numbers::pi;
    // The gaze is at full strength from 60 pixels away and eases to zero at the centre.
    const QPointF towards = (end - pose.position) / 60.0;
    pose.gaze = QPointF(std::clamp(towards.x(), -1.0, 1.0), std::clamp(towards.y(), -1.0, 1.0));
    return pose;
}

} // namespace cv::identity
