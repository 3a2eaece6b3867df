#pragma once
// The accounts signed in on this device (at most three): switch by a tap,
// remove by a long press after confirming, add another by signing in, and
// export the active account's data as an archive.

#include <QColor>
#include <QWidget>
#include <memory>

#include "ui/settings/accounts_controller.h"
#include "util/lifetime_guard.h"

class QVBoxLayout;

namespace cv::ui {
class ToastController;
class ZemiToast;
} // namespace cv::ui

namespace cv::settings {

class SettingsRow;

class AccountsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kToastMs = 4000;
    using ConfirmRemove = std::function<QCoro::Task<bool>(QWidget *context, QString accountId)>;

    AccountsScreen(QColor accentColor, AccountsPorts ports, ConfirmRemove confirmRemove = {},
                   QWidget *parent = nullptr);
    ~AccountsScreen() override;

    AccountsController &controller() { return *_controller; }
    ui::ToastController &toast() { return *_toast; }
    // The row of `accountId`, or nullptr.
    SettingsRow *accountRow(const QString &accountId) const;
    // "Add Account", or nullptr with three accounts.
    SettingsRow *addRow() const { return _addRow; }
    QWidget *maxAccountsHint() const { return _maxHint; }
    QWidget *exportButton() const { return _export; }

    QCoro::Task<void> switchTo(QString accountId);
    QCoro::Task<void> confirmRemove(QString accountId);
    QCoro::Task<void> exportData();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _rebuild();
    void _placeToast();
    void _showToast(const QString &message, bool error = false);
    // The progress overlay over the whole window while `action` runs.
    QCoro::Task<AccountsController::Outcome> _withOverlay(QCoro::Task<AccountsController::Outcome> action);

    std::shared_ptr<AccountsController> _controller;
    QColor _accent;
    ConfirmRemove _confirmRemove;
    QWidget *_list;
    QVBoxLayout *_listColumn;
    std::vector<SettingsRow *> _rows;
    SettingsRow *_addRow = nullptr;
    QWidget *_maxHint = nullptr;
    QWidget *_export;
    ui::ToastController *_toast;
    ui::ZemiToast *_toastHost;
    LifetimeGuard _lifetime;
};

// "Remove account?" in the plain confirmation look.
QCoro::Task<bool> showRemoveAccountDialog(QWidget *context, QString accountId);

} // namespace cv::settings
