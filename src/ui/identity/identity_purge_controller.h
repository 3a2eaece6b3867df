#pragma once
// The purge page's controller: the user holds the destroy control; once the
// hold completes the identity is deleted on the server, and only when that
// succeeds does the page collapse into the onboarding. A failed delete
// returns to idle with an error, so it can be tried again.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "ui/identity/identity_end_ports.h"
#include "ui/runtime/safe_controller.h"

namespace cv::identity {

class IdentityPurgeController : public QObject, public chat::SafeController {
    Q_OBJECT
public:
    static constexpr const char *kPurgeFailedMessage = "Could not destroy your identity. Please try again.";

    bool isPurging() const { return _purging; }
    double holdProgress() const { return _holdProgress; }
    bool isPurged() const { return _purged; }
    bool isDeleting() const { return _deleting; }
    const QString &accessToken() const { return _token; }

    // The hold started and ended (a release before completion cancels).
    void startPurging();
    void stopPurging();
    // Mirrors the hold animation.
    void setHoldProgress(double progress);
    // Deletes the identity once (a second call while one runs does nothing).
    // True once the server confirmed; false leaves the page idle again.
    QCoro::Task<bool> executePurge();
    // Clears the stack and opens the onboarding with the token read after the delete.
    void navigateHome();

private:
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    explicit IdentityPurgeController(IdentityEndPorts ports);

    IdentityEndPorts _ports;
    bool _purging = false;
    double _holdProgress = 0;
    bool _purged = false;
    bool _deleting = false;
    QString _token;
};

} // namespace cv::identity
