/*
 * Builds the accounts page: a column of account rows, an add row or a limit panel, an export
 * button and a toast over the bottom edge. Row gestures start coroutines that call the controller
 * and report a failure in a toast; a confirmed removal also rebuilds the list. Switching and
 * removing run under a modal overlay, while exporting is reported by toasts alone. The page can be
 * destroyed while one of its coroutines waits, so each takes a lifetime token before its first
 * wait and tests it before touching the page again.
 */
#include "ui/settings/accounts_screen.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/kit/confirm_dialogs.h"
#include "ui/kit/control_widgets.h"
#include "ui/kit/settings_page_frame.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/styled_text.h"
#include "ui/settings/settings_parts.h"
#include "util/async.h"

namespace cv::settings {

using ui::whiteAt;
using ui::withOpacity;

namespace {

// "EXPORT ARCHIVE" with its download icon, faint while an export runs.
class ExportAction : public QWidget {
public:
    ExportAction(QColor accent, std::function<void()> onTap) : _accent(accent), _onTap(std::move(onTap)) {
        setFixedSize(220, 44);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("exportButton"));
    }

protected:
    // Centres icon and label as one unit: 18 px of icon, 8 px of gap, then the text. With a text
    // 150 px wide the total is 176, so in 220 px the icon starts at 22 and the text at 48, which
    // is x + 26.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = withOpacity(_accent, isEnabled() ? 0.55 : 0.25);
        const QFont label = ui::Fonts::text(12, QFont::Black, 2.5);
        const QString text = QStringLiteral("EXPORT ARCHIVE");
        const double textWidth = QFontMetricsF(label).horizontalAdvance(text);
        const double total = 18 + 8 + textWidth;
        const double x = (width() - total) / 2;
        painter.setPen(color);
        painter.setFont(ui::Fonts::icons(18));
        painter.drawText(QRectF(x, 0, 18, height()), Qt::AlignCenter, glyphs::download);
        painter.setFont(label);
        painter.drawText(QRectF(x + 26, 0, textWidth + 4, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    // The release must be inside the button, so dragging off before letting go cancels the tap.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    QColor _accent;
    std::function<void()> _onTap;
};

// The dimmed panel that stands for "Add Account" with three accounts.
QWidget *maxAccountsPanel() {
    auto *group = new SettingsGroup;
    group->setObjectName(QStringLiteral("maxAccountsHint"));
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    // The left margin of 64 matches the inset of the hairline in SettingsRow, so the icon column
    // stays empty.
    column->setContentsMargins(64, 12, 16, 12);
    column->setSpacing(2);
    column->addWidget(new ui::StyledText(QStringLiteral("Add Account"),
                                         {.font = ui::Fonts::text(14, QFont::DemiBold), .color = whiteAt(0.35)}));
    column->addWidget(new ui::StyledText(QStringLiteral("Maximum of 3 accounts reached"),
                                         {.font = ui::Fonts::text(12), .color = whiteAt(0.3)}));
    group->addRow(inner);
    return group;
}

// The card is made without a parent; _withOverlay hands it to the modal host.
QWidget *overlayCard(const QColor &accent) {
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("accountOverlay"));
    auto *column = new QVBoxLayout(card);
    column->addWidget(new ui::ZemiSpinner(accent, 64, QStringLiteral("Switching account…")), 0, Qt::AlignCenter);
    card->setFixedSize(240, 160);
    return card;
}

} // namespace

// The fallback of confirmRemove when no ConfirmRemove was given. The id is taken by value and the
// look is a local, so both stay alive in the coroutine frame while the dialog is open.
QCoro::Task<bool> showRemoveAccountDialog(QWidget *context, QString accountId) {
    ui::ConfirmDialogLook look{
        QString(),
        kRedAccent,
        QStringLiteral("Remove account?"),
        QStringLiteral("Removes %1 from this device and deletes its local data. You can sign in again anytime.")
            .arg(accountId),
        QStringLiteral("Remove"),
        0.10,
        0.30,
        0.95,
        ui::ConfirmDialogLayout::plain()};
    co_return co_await ui::showConfirmDialog(context, look);
}

AccountsScreen::AccountsScreen(QColor accentColor, AccountsPorts ports, ConfirmRemove confirmRemove, QWidget *parent)
    : QWidget(parent), _controller(chat::makeController<AccountsController>(std::move(ports))), _accent(accentColor),
      _confirmRemove(std::move(confirmRemove)) {
    setObjectName(QStringLiteral("accountsScreen"));
    const ui::SettingsPageFrame frame = ui::buildSettingsPageFrame(
        this, {.title = QStringLiteral("ACCOUNT"), .onBack = nullptr, .trailing = nullptr, .maxWidth = 560});
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(20, 16, 20, 32);
    bodyColumn->setSpacing(0);
    _list = new QWidget;
    _listColumn = new QVBoxLayout(_list);
    _listColumn->setContentsMargins(0, 0, 0, 0);
    _listColumn->setSpacing(12);
    bodyColumn->addWidget(_list);
    bodyColumn->addSpacing(36);
    _export = new ExportAction(_accent, [this] { startDetached(exportData(), QStringLiteral("Export data")); });
    bodyColumn->addWidget(_export, 0, Qt::AlignHCenter);
    bodyColumn->addStretch(1);
    frame.body->addWidget(ui::makeSettingsScrollArea(body, QStringLiteral("accountsList")), 1);

    _toast = new ui::ToastController(this);
    // The host is a direct child that is put in no layout here, so _placeToast has to position it
    // by hand.
    _toastHost = new ui::ZemiToast(QMargins(20, 0, 20, 24), this);
    _toast->attach(_toastHost);
    // Queued, so the host is measured from the event loop, after the handlers that changed() calls
    // directly have finished.
    connect(_toast, &ui::ToastController::changed, this, &AccountsScreen::_placeToast, Qt::QueuedConnection);
    // The callback captures this and therefore goes through the lifetime guard. Disabling the
    // button also keeps mouse events from it, so it cannot be tapped during an export.
    _controller->addListener(_lifetime.guard([this] { _export->setEnabled(!_controller->exporting()); }));
    _rebuild();
}

AccountsScreen::~AccountsScreen() {
    // Expired before the controller is disposed, so a callback or coroutine that runs from here on
    // finds the page gone. The controller object itself may live longer, as exportData holds its
    // own reference.
    _lifetime.expire();
    _controller->dispose();
}

// Rows are found by their object name, which _rebuild sets to the account id. The pointer is good
// only until the next _rebuild.
SettingsRow *AccountsScreen::accountRow(const QString &accountId) const {
    for (SettingsRow *row : _rows)
        if (row->objectName() == accountId) return row;
    return nullptr;
}

// Replaces the whole list from the controller's current state. The old row pointers are cleared
// along with their widgets, so accountRow and addRow cannot return a row that is about to be
// deleted.
void AccountsScreen::_rebuild() {
    while (QLayoutItem *item = _listColumn->takeAt(0)) {
        // Deferred because _rebuild can run inside a tap on one of these rows: the add row calls
        // it from its own mouse release. Deleting at once would destroy the row while its handler
        // is still on the stack. The rows go with the group that is their parent.
        if (QWidget *widget = item->widget()) widget->deleteLater();
        delete item;
    }
    _rows.clear();
    _addRow = nullptr;
    _maxHint = nullptr;
    const QStringList accounts = _controller->accounts();
    const std::optional<QString> active = _controller->activeAccount();
    auto *group = new SettingsGroup;
    for (int i = 0; i < accounts.size(); ++i) {
        const QString id = accounts[i];
        // With no active account the optional is empty and equals no id, so no row is marked as
        // signed in.
        const bool isActive = id == active;
        // The divider goes under each row but the last: with three accounts i + 1 < 3 holds for 0
        // and 1 and fails for 2.
        SettingsRowLook look{id,
                             {},
                             isActive ? _accent : whiteAt(0.54),
                             isActive ? glyphs::check : glyphs::account,
                             i + 1 < accounts.size(),
                             !isActive,
                             isActive ? std::optional<QString>(QStringLiteral("SIGNED IN")) : std::nullopt};
        // The active row takes no tap, only the long press.
        std::function<void()> onTap;
        if (!isActive) onTap = [this, id] { startDetached(switchTo(id), QStringLiteral("Switch account")); };
        auto *row = new SettingsRow(look, onTap);
        row->setObjectName(id);
        row->setOnLongPress([this, id] { startDetached(confirmRemove(id), QStringLiteral("Remove account")); });
        group->addRow(row);
        _rows.push_back(row);
    }
    _listColumn->addWidget(group);
    // After a rebuild exactly one of _addRow and _maxHint is set.
    if (_controller->canAddAccount()) {
        auto *addGroup = new SettingsGroup;
        _addRow = new SettingsRow({QStringLiteral("Add Account"), {}, _accent, glyphs::add, false, true, {}}, [this] {
            startDetached(_controller->addAccount(), QStringLiteral("Add account"));
            _rebuild();
        });
        _addRow->setObjectName(QStringLiteral("addAccount"));
        addGroup->addRow(_addRow);
        _listColumn->addWidget(addGroup);
    } else {
        _maxHint = maxAccountsPanel();
        _listColumn->addWidget(_maxHint);
    }
}

// The caller creates the task, and a QCoro task starts running at once, so the action has already
// reached its first wait when the overlay goes up. Without a modal host the action still runs,
// just uncovered.
QCoro::Task<AccountsController::Outcome> AccountsScreen::_withOverlay(QCoro::Task<AccountsController::Outcome> action) {
    const LifetimeToken lifetime = _lifetime.token();
    ui::ModalHost *host = ui::ModalHost::of(this);
    // A QPointer, because the overlay may be deleted before the action ends; it then reads as null
    // and is not closed again.
    QPointer<QWidget> overlay;
    if (host) {
        overlay = overlayCard(_accent);
        // Detached, so that this coroutine goes straight on to wait for the action and not for the
        // overlay. The barrier cannot be dismissed by the user.
        startDetached(
            host->show(overlay, {.barrierColor = QColor(0, 0, 0, 140), .barrierDismissible = false, .owner = this}),
            QStringLiteral("Account overlay"));
    }
    const auto outcome = co_await std::move(action);
    // A switch replaces the whole stack, and the overlay with it.
    if (lifetime.alive() && host && overlay) host->close(overlay);
    co_return outcome;
}

QCoro::Task<void> AccountsScreen::switchTo(QString accountId) {
    // A tap during a running switch or removal is dropped here, before a second overlay could
    // appear.
    if (_controller->busy()) co_return;
    const LifetimeToken lifetime = _lifetime.token();
    const auto outcome = co_await _withOverlay(_controller->switchTo(accountId));
    if (outcome == AccountsController::Outcome::failed && lifetime.alive())
        _showToast(QStringLiteral("Could not switch account."), true);
}

QCoro::Task<void> AccountsScreen::confirmRemove(QString accountId) {
    if (_controller->busy()) co_return;
    const LifetimeToken lifetime = _lifetime.token();
    const bool confirmed =
        _confirmRemove ? co_await _confirmRemove(this, accountId) : co_await showRemoveAccountDialog(this, accountId);
    // The page may have gone while the dialog was open, and the next step uses its members.
    if (!confirmed || !lifetime.alive()) co_return;
    const auto outcome = co_await _withOverlay(_controller->remove(accountId));
    if (!lifetime.alive()) co_return;
    if (outcome == AccountsController::Outcome::failed) _showToast(QStringLiteral("Could not remove account."), true);
    // Runs after a failure too, so the list shows what the controller holds now.
    _rebuild();
}

QCoro::Task<void> AccountsScreen::exportData() {
    if (_controller->exporting()) co_return;
    const LifetimeToken lifetime = _lifetime.token();
    // A reference of its own keeps the controller alive until the export ends, even if the page is
    // destroyed first.
    const std::shared_ptr<AccountsController> controller = _controller;
    _showToast(QStringLiteral("Preparing your data archive…"));
    const auto outcome = co_await controller->exportData();
    if (!lifetime.alive()) co_return;
    switch (outcome) {
    case AccountsController::ExportOutcome::shared:
        _showToast(QStringLiteral("Your data archive is saved."));
        break;
    // Nothing was saved and nothing failed, so the "Preparing" toast is simply taken away.
    case AccountsController::ExportOutcome::declined:
        _toast->dismiss();
        break;
    case AccountsController::ExportOutcome::failed:
        _showToast(QStringLiteral("Could not export your data."), true);
        break;
    case AccountsController::ExportOutcome::ignored:
        break;
    }
}

void AccountsScreen::_showToast(const QString &message, bool error) {
    _toast->show(ui::ZemiToastData(message, error ? ui::ZemiToastType::error : ui::ZemiToastType::success, _accent),
                 kToastMs);
}

void AccountsScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _placeToast();
}

void AccountsScreen::_placeToast() {
    // The local hides QWidget::height(), hence this->height() below. In a page 700 px high a toast
    // of 72 px is placed at y = 628.
    const int height = _toastHost->heightForWidth(width());
    _toastHost->setGeometry(0, this->height() - height, width(), height);
    // Keeps the toast above the scroll area, which is a sibling or lies within one.
    _toastHost->raise();
}

} // namespace cv::settings
