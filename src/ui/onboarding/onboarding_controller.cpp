/*
 * Passes the onboarding's actions on to the shell's callbacks, skipping those that are not set,
 * and counts orbit taps to choose the tour's entrance.
 */
#include "ui/onboarding/onboarding_controller.h"
#include "routing/route_names.h"

namespace cv::ui {

OnboardingController::OnboardingController(ShellServices services) : _services(std::move(services)) {}

OnboardingController::~OnboardingController() = default;

void OnboardingController::navigateToIdentity() {
    if (_services.navigateTo) _services.navigateTo(routes::kIdentity, QVariant());
}

void OnboardingController::navigateToSafespace() {
    if (_services.navigateTo) _services.navigateTo(routes::kSafespace, QVariant());
}

void OnboardingController::markTourSeen() {
    if (_services.markTourSeen) _services.markTourSeen();
}

QCoro::Task<void> OnboardingController::logout() {
    // A copy in the coroutine's frame, so replaceAll can still be called after the await when this
    // controller is gone.
    const ShellServices services = _services;
    if (services.logout) co_await services.logout();
    // The login replaces the whole stack even when this page went meanwhile:
    // the account is signed out either way.
    if (services.replaceAll) services.replaceAll(routes::kLogin, QVariant());
}

std::optional<MascotEntrance> OnboardingController::countOrbitTap(bool tourOpen) {
    if (tourOpen) return std::nullopt;
    if (++_taps < kTourTaps) return std::nullopt;
    _taps = 0;
    // The index starts at 1, so successive tours get the values 1, 2, 0, 1 and so on.
    const auto entrance = static_cast<MascotEntrance>(_entranceIndex % 3);
    ++_entranceIndex;
    return entrance;
}

} // namespace cv::ui
