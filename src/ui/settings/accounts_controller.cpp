/*
 * Runs the account actions through the ports and turns their results and exceptions into outcomes.
 * Switching, removing and adding share _run and its _busy flag, so one keeps the others out; the
 * export has its own flag and can run beside them. Listeners are told when a flag is set and again
 * when it is cleared.
 */
#include "ui/settings/accounts_controller.h"

#include <stdexcept>

#include "data/services/core/logger.h"
#include "util/async.h"

namespace cv::settings {

AccountsController::AccountsController(AccountsPorts ports) : _ports(std::move(ports)) {}

AccountsController::~AccountsController() = default;

QStringList AccountsController::accounts() const { return _ports.accounts ? _ports.accounts() : QStringList(); }

std::optional<QString> AccountsController::activeAccount() const {
    return _ports.activeAccount ? _ports.activeAccount() : std::nullopt;
}

QCoro::Task<AccountsController::Outcome> AccountsController::_run(std::function<QCoro::Task<void>()> action,
                                                                  QString what) {
    // An empty action ends here too, which is how addAccount deals with a port that was not set.
    if (_busy || !action) co_return Outcome::ignored;
    const LifetimeToken token = lifetimeToken();
    _busy = true;
    notifyListeners();
    Outcome outcome = Outcome::done;
    try {
        co_await action();
    } catch (...) {
        Logger::error(what, currentExceptionText());
        outcome = Outcome::failed;
    }
    // The controller can be gone when the action ends, for example after a switch replaced the
    // navigation stack. Its members are touched only if it still lives; outcome belongs to the
    // coroutine and can be returned regardless.
    if (stillLive(token)) {
        _busy = false;
        notifyListeners();
    }
    co_return outcome;
}

QCoro::Task<AccountsController::Outcome> AccountsController::switchTo(QString accountId) {
    // With no active account the comparison is false, so the switch goes ahead.
    if (accountId == activeAccount() || !_ports.switchTo) co_return Outcome::ignored;
    // The lambda holds its own copy of the port and so does not depend on this object.
    auto switchTo = _ports.switchTo;
    co_return co_await _run([switchTo, accountId] { return switchTo(accountId); },
                            QStringLiteral("Account switch failed."));
}

QCoro::Task<AccountsController::Outcome> AccountsController::remove(QString accountId) {
    if (!_ports.removeAccount) co_return Outcome::ignored;
    auto removeAccount = _ports.removeAccount;
    co_return co_await _run([removeAccount, accountId] { return removeAccount(accountId); },
                            QStringLiteral("Account removal failed."));
}

QCoro::Task<AccountsController::Outcome> AccountsController::addAccount() {
    if (!canAddAccount()) co_return Outcome::ignored;
    // The sign-in reports its own failures as snackbars.
    co_return co_await _run(_ports.addAccount, QStringLiteral("Add account failed."));
}

QCoro::Task<AccountsController::ExportOutcome> AccountsController::exportData() {
    if (_exporting || !_ports.buildArchive || !_ports.shareFile || !_ports.writeArchive)
        co_return ExportOutcome::ignored;
    const LifetimeToken token = lifetimeToken();
    // A copy, because the ports are used again after an await, when the controller may no longer
    // exist.
    const AccountsPorts ports = _ports;
    _exporting = true;
    notifyListeners();
    ExportOutcome outcome = ExportOutcome::failed;
    try {
        const AccountArchive archive = co_await ports.buildArchive();
        QString path;
        // The archive stays on disk only while it is handed on.
        const std::shared_ptr<void> file = ports.writeArchive(archive, &path);
        // Caught just below, so a missing file is logged and reported as failed like any other
        // error.
        if (!file) throw std::runtime_error("The archive could not be written.");
        outcome = co_await ports.shareFile(path) ? ExportOutcome::shared : ExportOutcome::declined;
    } catch (...) {
        Logger::error(QStringLiteral("Account data export failed"), currentExceptionText());
        outcome = ExportOutcome::failed;
    }
    if (stillLive(token)) {
        _exporting = false;
        notifyListeners();
    }
    co_return outcome;
}

} // namespace cv::settings
