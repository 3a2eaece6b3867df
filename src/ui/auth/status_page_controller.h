#pragma once
// The controller of the status pages a person leaves only forward (banned,
// identity removed): the page's own way on and the sign-out they share.

#include <QObject>

#include <qcoro/qcorotask.h>

#include "ui/auth/shell_services.h"
#include "ui/runtime/safe_controller.h"

namespace cv::ui {

class StatusPageController : public QObject, public chat::SafeController {
    Q_OBJECT
public:
    // The page's primary button: where it leads on.
    virtual void proceed() = 0;

    bool isSigningOut() const { return _signingOut; }
    // Once: the one sign-out, then the login replacing the stack (when this
    // page is still there).
    QCoro::Task<void> signOut();

protected:
    explicit StatusPageController(ShellServices services);
    const ShellServices &services() const { return _services; }

private:
    ShellServices _services;
    bool _signingOut = false;
};

} // namespace cv::ui
