#pragma once
// The identity-removed page's controller: forgets the cached identity data
// at once and offers a new identity (through the onboarding) or the sign-out.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "ui/auth/shell_services.h"
#include "ui/runtime/safe_controller.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

class IdentityRemovedController : public QObject, public chat::SafeController {
    Q_OBJECT
public:
    explicit IdentityRemovedController(ShellServices services, QObject *parent = nullptr);
    ~IdentityRemovedController() override;

    // Reads the access token (absent: the empty text), then forgets the
    // identity caches whatever the read gave.
    QCoro::Task<void> init();
    const QString &accessToken() const { return _token; }
    // Clears the stack and opens the onboarding with the token read by init.
    void navigateToOnboarding();
    bool isSigningOut() const { return _signingOut; }
    // Once: the one sign-out, then the login replacing the stack.
    QCoro::Task<void> signOut();

private:
    ShellServices _services;
    QString _token;
    bool _signingOut = false;
    LifetimeGuard _lifetime;
};

} // namespace cv::ui
