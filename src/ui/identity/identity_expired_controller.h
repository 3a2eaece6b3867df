#pragma once
// The expired page's controller: the identity's time ran out, so it is
// deleted on the server in the background while the page dissolves, then
// the onboarding opens with the access token. A delete that fails is logged
// and the identity is forgotten on this device all the same: it never comes
// back as if it were still valid.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "ui/identity/identity_end_ports.h"
#include "ui/runtime/safe_controller.h"

namespace cv::identity {

class IdentityExpiredController : public QObject, public chat::SafeController {
    Q_OBJECT
public:
    static constexpr const char *kDeleteFailedLog = "Expired identity could not be deleted on the server";

    // Reads the token, then starts the background delete (not awaited).
    QCoro::Task<void> init();
    const QString &accessToken() const { return _token; }
    // Clears the stack and opens the onboarding with the token read so far.
    void navigateToOnboarding();

private:
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    explicit IdentityExpiredController(IdentityEndPorts ports);

    IdentityEndPorts _ports;
    QString _token;
};

} // namespace cv::identity
