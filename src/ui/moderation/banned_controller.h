#pragma once
// The two ways on from the banned page: run the start decision again (the
// server's answers lead back here while the ban holds) or sign out.

#include <QObject>

#include <qcoro/qcorotask.h>

#include "ui/auth/shell_services.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

class BannedController : public QObject {
    Q_OBJECT
public:
    explicit BannedController(ShellServices services, QObject *parent = nullptr);
    ~BannedController() override;

    bool isSigningOut() const { return _signingOut; }
    // Clears the stack and shows "/" again.
    void tryAgain();
    // Once: the sign-out through the one teardown, then the login replacing
    // the stack (when this page is still there).
    QCoro::Task<void> signOut();

signals:
    void changed();

private:
    ShellServices _services;
    bool _signingOut = false;
    LifetimeGuard _lifetime;
};

} // namespace cv::ui
