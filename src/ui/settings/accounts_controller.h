#pragma once
// The accounts screen's work without widgets: switching to, adding and
// removing signed-in accounts, and exporting the active account's data.
// Each action that can fail reports it and leaves the screen usable; none
// starts twice.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/export/account_export_service.h"
#include "ui/runtime/safe_controller.h"

namespace cv::settings {

struct AccountsPorts {
    std::function<QStringList()> accounts;
    std::function<std::optional<QString>()> activeAccount;
    // The account switch; a switch and the removal of the active account end
    // in a new navigation stack.
    std::function<QCoro::Task<void>(QString)> switchTo;
    std::function<QCoro::Task<void>()> addAccount;
    std::function<QCoro::Task<void>(QString)> removeAccount;
    std::function<QCoro::Task<AccountArchive>()> buildArchive;
    // Hands the archive file on (on this desktop: saves a copy where the
    // user chooses); true when it was handed on, false when the user
    // declined. Raises when it could not be.
    std::function<QCoro::Task<bool>(QString path)> shareFile;
    // Writes the archive where only the user can read it; the file goes when
    // the returned holder is released.
    std::function<std::shared_ptr<void>(const AccountArchive &, QString *path)> writeArchive;
};

class AccountsController : public chat::SafeController {
public:
    static constexpr int kMaxAccounts = 3;
    enum class Outcome { done, failed, ignored };
    enum class ExportOutcome { shared, declined, failed, ignored };

    ~AccountsController() override;

    QStringList accounts() const;
    std::optional<QString> activeAccount() const;
    bool canAddAccount() const { return accounts().size() < kMaxAccounts; }
    bool busy() const { return _busy; }
    bool exporting() const { return _exporting; }

    // Nothing for the active account.
    QCoro::Task<Outcome> switchTo(QString accountId);
    QCoro::Task<Outcome> remove(QString accountId);
    QCoro::Task<Outcome> addAccount();
    QCoro::Task<ExportOutcome> exportData();

private:
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    explicit AccountsController(AccountsPorts ports);
    QCoro::Task<Outcome> _run(std::function<QCoro::Task<void>()> action, QString what);

    AccountsPorts _ports;
    bool _busy = false;
    bool _exporting = false;
};

} // namespace cv::settings
