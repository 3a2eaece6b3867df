#pragma once
// The view model of the dashboard: the identity shown, the countdown of a
// temporary identity (once a second on the application clock), a one-time
// warning when five minutes or less remain and the expiry flag the screen
// leaves on. It never navigates because of the countdown itself.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "domain/models/identity.h"
#include "ui/runtime/safe_controller.h"
#include "util/clock.h"
#include "util/lifetime_guard.h"

namespace cv::dashboard {

// What the dashboard needs of the services; tests give fakes.
struct DashboardPorts {
    // AuthService::accessToken: read once so the avatar can load.
    std::function<QCoro::Task<std::optional<QString>>()> accessToken;
    // The one sign-out of the application (presence and live connection
    // closed, the session ended, the in-memory state torn down).
    std::function<QCoro::Task<void>()> signOut;
    // Named navigation of the application navigator.
    std::function<void(const QString &route)> replaceStackWith;
    std::function<void(const QString &route)> navigateTo;
};

class DashboardController : public QObject, public chat::SafeController {
    Q_OBJECT
public:
    static constexpr qint64 kTickMs = 1000;
    static constexpr qint64 kWarningSeconds = 300;
    static constexpr const char *kOneNight = "ONE_NIGHT";

    ~DashboardController() override;

    const Identity &identity() const { return _identity; }
    // Microseconds left until the identity's expiry time (0 when past or static).
    qint64 remainingMicros() const { return _remainingMicros; }
    bool warningPending() const { return _warningPending; }
    void clearWarningPending() { _warningPending = false; }
    bool expired() const { return _expired; }
    bool isCounting() const { return _ticker != 0; }
    bool tokenLoaded() const { return _tokenLoaded; }
    // "UNLIMITED" for a permanent identity, else hh:mm:ss of what remains.
    QString formattedDuration() const;

    // Takes over an edited identity; the next tick measures against it.
    void updateIdentity(const Identity &identity);
    QCoro::Task<void> handleLogout();
    void navigateToSafespace();

    // Listeners hear of the token load, the warning, the expiry and a new
    // identity. Stops the ticker; after this nobody is notified.
    void dispose() override;

signals:
    // The countdown's value changed (every tick, not coalesced).
    void remainingChanged();

protected:
    // Reads the token and starts the countdown of a temporary identity.
    void start() override;

private:
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    DashboardController(Identity identity, DashboardPorts ports);

    QCoro::Task<void> _loadToken();
    void _startTimer();
    void _tick();
    void _updateRemainingTime();

    Identity _identity;
    DashboardPorts _ports;
    qint64 _remainingMicros = 0;
    bool _warningPending = false;
    bool _expired = false;
    bool _warned = false;
    bool _tokenLoaded = false;
    TimerId _ticker = 0;
    LifetimeGuard _lifetime;
};

} // namespace cv::dashboard
