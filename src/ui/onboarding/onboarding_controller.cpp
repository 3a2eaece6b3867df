#include "ui/onboarding/onboarding_controller.h"

namespace cv::ui {

OnboardingController::OnboardingController(ShellServices services, QObject *parent)
    : QObject(parent), _services(std::move(services)) {}

OnboardingController::~OnboardingController() = default;

void OnboardingController::navigateToIdentity() {
    if (_services.navigateTo) _services.navigateTo(QStringLiteral("/identity"), QVariant());
}

void OnboardingController::navigateToSafespace() {
    if (_services.navigateTo) _services.navigateTo(QStringLiteral("/safespace"), QVariant());
}

QCoro::Task<void> OnboardingController::logout() {
    const ShellServices services = _services;
    if (services.logout) co_await services.logout();
    // The login replaces the whole stack even when this page went meanwhile:
    // the account is signed out either way.
    if (services.replaceAll) services.replaceAll(QStringLiteral("/login"), QVariant());
}

std::optional<MascotEntrance> OnboardingController::countOrbitTap(bool tourOpen) {
    if (tourOpen) return std::nullopt;
    if (++_taps < kTourTaps) return std::nullopt;
    _taps = 0;
    const auto entrance = static_cast<MascotEntrance>(_entranceIndex % 3);
    ++_entranceIndex;
    return entrance;
}

} // namespace cv::ui
