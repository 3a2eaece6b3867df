#pragma once
// The onboarding's actions: open the identity screen or the Safespace over
// it, sign out, and count the taps on the orbit that open the guided tour
// (five taps; the entrances take turns rise, portal, coalesce).

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/auth/shell_services.h"
#include "ui/runtime/safe_controller.h"
#include "ui/tour/mascot/mascot_look.h"

namespace cv::ui {

class OnboardingController : public chat::SafeController {
public:
    static constexpr int kTourTaps = 5;

    ~OnboardingController() override;

    void navigateToIdentity();
    void navigateToSafespace();
    // Notes that the onboarding part of the tour was seen (not awaited).
    void markTourSeen();
    // The one sign-out, then the login replacing the stack.
    QCoro::Task<void> logout();

    // A tap on the orbit while the tour is closed; the fifth answers the
    // entrance the tour opens with (and starts counting anew).
    std::optional<MascotEntrance> countOrbitTap(bool tourOpen);
    int orbitTapCount() const { return _taps; }

private:
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    explicit OnboardingController(ShellServices services);

    ShellServices _services;
    int _taps = 0;
    int _entranceIndex = 1;
};

} // namespace cv::ui
