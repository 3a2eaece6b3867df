#pragma once
// The start decision: which screen a start (or a re-check from the offline
// view, or "/" pushed again after a ban) leads to. It reads the stored token,
// starts the local keys, fetches the identity within 12 s and waits for both.

#include <QColor>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "domain/models/identity.h"
#include "ui/auth/shell_services.h"
#include "ui/runtime/safe_controller.h"

namespace cv::ui {

enum class SplashResult { dashboard, onboarding, login, serverOffline, identityExpired };

// The decision and what its screen is built with.
struct StartDecision {
    SplashResult result = SplashResult::login;
    // dashboard: the fetched identity.
    std::optional<Identity> identity;
    // onboarding: the access token read at the start.
    QString token;
    // identityExpired: the identity's colour.
    QColor colour;
};

class SplashController : public chat::SafeController {
public:
    static constexpr qint64 kIdentityTimeoutMs = 12'000;

    // Fails only when reading the token fails; every later failure is
    // `serverOffline`.
    QCoro::Task<StartDecision> determineStartScreen();

private:
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    explicit SplashController(ShellServices services) : _services(std::move(services)) {}

    ShellServices _services;
};

// The route and argument that show a decision's screen (none for serverOffline).
struct RouteChoice {
    QString route;
    QVariant argument;
};
std::optional<RouteChoice> routeFor(const StartDecision &decision);

} // namespace cv::ui
