#pragma once
// The settings hub's actions without widgets: opening a legal page in the
// browser and deleting the account, which ends in the one sign-out and the
// login.

#include <QUrl>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "config/legal_pages.h"
#include "ui/runtime/safe_controller.h"

namespace cv::settings {

struct SettingsPorts {
    // DELETE of the account: true when the server removed it.
    std::function<QCoro::Task<bool>()> deleteAccount;
    // The one teardown of the active account (AuthService::logout).
    std::function<QCoro::Task<void>()> signOut;
    // The login, replacing the whole navigation stack.
    std::function<void()> showLogin;
    // Hands an address to the default browser.
    std::function<QCoro::Task<bool>(QUrl)> openUrl;
};

class SettingsController : public chat::SafeController {
public:
    enum class DeleteOutcome { deleted, failed, ignored };

    ~SettingsController() override;

    bool deleting() const { return _deleting; }

    QCoro::Task<void> openLegal(LegalPageKind kind);
    // A second call while one runs is ignored. A refused or failed request
    // leaves the account signed in and the screen usable; a deletion that
    // succeeded signs out and shows the login even when the screen has gone.
    QCoro::Task<DeleteOutcome> deleteAccount();

private:
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    explicit SettingsController(SettingsPorts ports);

    SettingsPorts _ports;
    bool _deleting = false;
};

} // namespace cv::settings
