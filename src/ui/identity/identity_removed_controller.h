#pragma once
// The identity-removed page's controller: forgets the cached identity data
// at once and offers a new identity (through the onboarding) or the sign-out.

#include <QString>

#include <qcoro/qcorotask.h>

#include "ui/auth/status_page_controller.h"

namespace cv::ui {

class IdentityRemovedController : public StatusPageController {
    Q_OBJECT
public:
    // Reads the access token (absent: the empty text), then forgets the
    // identity caches whatever the read gave.
    QCoro::Task<void> init();
    const QString &accessToken() const { return _token; }
    // "CREATE NEW IDENTITY": clears the stack and opens the onboarding with
    // the token read by init.
    void proceed() override;

private:
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    explicit IdentityRemovedController(ShellServices services);

    QString _token;
};

} // namespace cv::ui
