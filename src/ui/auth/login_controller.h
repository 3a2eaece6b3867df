#pragma once
// The login's one action: the Google sign-in through the system browser,
// then the device is prepared (local keys, live connection), the identity
// fetched and the current route replaced by the onboarding or the dashboard.
// Every failure ends in `errorMessage`.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/auth/shell_services.h"
#include "ui/runtime/safe_controller.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

class LoginController : public chat::SafeController {
public:
    static constexpr const char *kSignInFailed = "SIGN IN FAILED. PLEASE TRY AGAIN.";
    static constexpr const char *kUnreachable = "SERVER NOT REACHABLE. CHECK YOUR CONNECTION.";

    ~LoginController() override;

    bool isLoading() const { return _loading; }
    const std::optional<QString> &errorMessage() const { return _error; }

    // Single-flight; never fails.
    QCoro::Task<void> handleGoogleSignIn();
    void clearError();

private:
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    explicit LoginController(ShellServices services);

    // The part after the sign-in, shared by nothing else; raises what fails.
    static QCoro::Task<void> _routeSignedIn(ShellServices services, AuthResponse session);
    void _finish(std::optional<QString> error);

    ShellServices _services;
    bool _loading = false;
    std::optional<QString> _error;
    LifetimeGuard _lifetime;
};

} // namespace cv::ui
