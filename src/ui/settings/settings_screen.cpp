/*
 * Builds the settings hub and its staggered entrance. The constructor makes the rows, gathers them
 * in panels and wraps each panel and caption in a FadeSlide; one animation then drives all of
 * these through _applyEntrance. A tap on a row opens a route, hands a legal page to the controller
 * or starts the account deletion. Deletion asks first, then leaves the work to the controller and
 * reports only a failure, provided the page still exists.
 */
#include "ui/settings/settings_screen.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "routing/route_names.h"
#include "ui/kit/app_snackbar.h"
#include "ui/kit/confirm_dialogs.h"
#include "ui/kit/settings_page_frame.h"
#include "ui/runtime/curves.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/navigator.h"
#include "ui/settings/settings_parts.h"
#include "util/async.h"

namespace cv::settings {

using ui::whiteAt;

namespace {

// The small red square of the sign-out.
class LogoutButton : public QWidget {
public:
    explicit LogoutButton(std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("logoutButton"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(path, ui::withOpacity(kRedAccent, 0.10));
        painter.setPen(QPen(ui::withOpacity(kRedAccent, 0.28), 1));
        painter.drawPath(path);
        painter.setFont(ui::Fonts::icons(18));
        painter.setPen(kRedAccent);
        painter.drawText(rect(), Qt::AlignCenter, ui::icons::logout);
    }
    // Acts on release and only inside the square, so a press can still be called off by dragging
    // away.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace

// The fallback of deleteAccount when no ConfirmDelete was given. The look lives in the coroutine
// frame and so lasts until the dialog has answered.
QCoro::Task<bool> showDeleteAccountDialog(QWidget *context) {
    ui::ConfirmDialogLook look{
        QString(),
        kRedAccent,
        QStringLiteral("Delete account?"),
        QStringLiteral("This permanently deletes your account, all devices, chats and keys. This cannot be undone."),
        QStringLiteral("Delete"),
        0.10,
        0.30,
        0.95,
        ui::ConfirmDialogLayout::plain()};
    co_return co_await ui::showConfirmDialog(context, look);
}

SettingsScreen::SettingsScreen(QColor accentColor, std::function<void()> onLogout, SettingsPorts ports,
                               ConfirmDelete confirmDelete, QWidget *parent)
    : QWidget(parent), _controller(chat::makeController<SettingsController>(std::move(ports))), _accent(accentColor),
      _onLogout(std::move(onLogout)), _confirmDelete(std::move(confirmDelete)) {
    setObjectName(QStringLiteral("settingsScreen"));
    _logout = new LogoutButton([this] {
        // The button's own test sees this lambda, which is never empty, so a missing _onLogout has
        // to be caught here.
        if (_onLogout) _onLogout();
    });
    const ui::SettingsPageFrame frame = ui::buildSettingsPageFrame(
        this, {.title = QStringLiteral("SETTINGS"), .onBack = nullptr, .trailing = _logout, .maxWidth = 560});
    auto *list = new QWidget;
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(20, 16, 20, 32);
    listColumn->setSpacing(0);
    frame.body->addWidget(ui::makeSettingsScrollArea(list, QStringLiteral("settingsList")), 1);

    // Appends to _blocks and _slots together. _applyEntrance reads both with one index, so they
    // must keep the same length and order.
    auto addBlock = [&](QWidget *block, int slot, int gapAfter) {
        auto *fade = new FadeSlide(block);
        listColumn->addWidget(fade);
        listColumn->addSpacing(gapAfter);
        _blocks.push_back(fade);
        _slots.push_back(slot);
    };
    auto makeRow = [this](SettingsRowLook look, std::function<void()> onTap) {
        auto *row = new SettingsRow(std::move(look), std::move(onTap));
        // Read back from the row because look has been moved from by now.
        row->setObjectName(row->look().label);
        _rows.push_back(row);
        return row;
    };
    // The returned closure is kept by a row long after the constructor ends, so it copies the
    // route. A QLatin1String only points at its characters, so the route has to be a constant that
    // outlives the page.
    auto opener = [this](QLatin1String route) { return [this, route] { _open(route); }; };
    auto legal = [this](LegalPageKind kind) {
        return [this, kind] { startDetached(_controller->openLegal(kind), QStringLiteral("Open legal page")); };
    };
    const QColor muted = whiteAt(0.54);

    auto *preferences = new SettingsGroup;
    // The first of the two flags is the divider, set for each row that has another below it in its
    // group; the second is the chevron. A row added at the end of a group needs the one before it
    // changed to true.
    preferences->addRow(makeRow({QStringLiteral("Filter Settings"), {}, _accent, glyphs::tune, true, true, {}},
                                opener(routes::kFilter)));
    preferences->addRow(makeRow({QStringLiteral("Blocked Users"), {}, _accent, glyphs::block, false, true, {}},
                                opener(routes::kBlockedUsers)));
    auto *account = new SettingsGroup;
    account->addRow(makeRow({QStringLiteral("Account"), {}, _accent, glyphs::manageAccounts, false, true, {}},
                            opener(routes::kAccounts)));
    auto *security = new SettingsGroup;
    security->addRow(makeRow({QStringLiteral("Linked Devices"), {}, _accent, glyphs::devices, false, true, {}},
                             opener(routes::kDevices)));
    auto *legalGroup = new SettingsGroup;
    legalGroup->addRow(makeRow({QStringLiteral("Terms of Service"), {}, muted, glyphs::article, true, true, {}},
                               legal(LegalPageKind::terms)));
    legalGroup->addRow(makeRow({QStringLiteral("Privacy Policy"), {}, muted, glyphs::shield, true, true, {}},
                               legal(LegalPageKind::privacy)));
    legalGroup->addRow(makeRow({QStringLiteral("Legal Notice"), {}, muted, glyphs::info, false, true, {}},
                               legal(LegalPageKind::legalNotice)));
    auto *danger = new SettingsGroup;
    // The one row with a label colour of its own, and the one without a chevron.
    danger->addRow(makeRow({QStringLiteral("Delete Account"),
                            ui::withOpacity(kRedAccent, 0.8),
                            kRedAccent,
                            glyphs::deleteForever,
                            false,
                            false,
                            {}},
                           [this] { startDetached(deleteAccount(), QStringLiteral("Delete account")); }));

    // Blocks in screen order with their entrance slots.
    addBlock(sectionCaption(QStringLiteral("PREFERENCES")), 0, 8);
    addBlock(preferences, 1, 24);
    // The slot decides only when a block enters; its place on the page comes from the order of
    // these calls. Slots therefore need not rise: this caption with slot 9 starts at 0.36, after
    // the delete panel further down, whose slot 6 starts at 0.24.
    addBlock(sectionCaption(QStringLiteral("ACCOUNT")), 9, 8);
    addBlock(account, 10, 24);
    addBlock(sectionCaption(QStringLiteral("SECURITY")), 7, 8);
    addBlock(security, 8, 24);
    addBlock(sectionCaption(QStringLiteral("LEGAL")), 4, 8);
    addBlock(legalGroup, 5, 24);
    addBlock(danger, 6, 0);
    listColumn->addStretch(1);

    // Connected after the last addBlock and before the animation starts, so that its steps reach
    // the full list of blocks.
    connect(&_entrance, &ui::AnimationController::valueChanged, this, &SettingsScreen::_applyEntrance);
    _applyEntrance(0.0);
    _entrance.forward(0.0);
}

SettingsScreen::~SettingsScreen() {
    // Expired first, so a deletion that resumes later does not touch the page. Stopping the
    // animation then ends the calls to _applyEntrance before the blocks are destroyed.
    _lifetime.expire();
    _entrance.stop();
    _controller->dispose();
}

// Matches the exact, case-sensitive label. Captions are not rows, so "Account" finds the row and
// "ACCOUNT" finds nothing.
SettingsRow *SettingsScreen::row(const QString &label) const {
    for (SettingsRow *row : _rows)
        if (row->look().label == label) return row;
    return nullptr;
}

// Gives each block its own window of 0.4 within the run from 0 to 1. Slot 5 runs from 0.2 to 0.6,
// so at 0.4 its t is 0.5 before easing; the highest slot, 10, ends at 0.8.
void SettingsScreen::_applyEntrance(double value) {
    for (std::size_t i = 0; i < _blocks.size(); ++i) {
        // The cap of 0.55 would take effect from slot 14 on. It keeps the end at 0.95 or less, so
        // even a late block finishes in time and the division below is by 0.4, not by zero.
        const double start = std::min(0.04 * _slots[i], 0.55);
        const double end = std::min(start + 0.4, 1.0);
        const double t = std::clamp((value - start) / (end - start), 0.0, 1.0);
        // At the end the value is set to exactly 1.0, not left to the curve, because FadeSlide
        // turns its opacity effect off only there.
        _blocks[i]->setValue(value >= 1.0 ? 1.0 : ui::curves::easeOutCubic().transform(t));
    }
}

void SettingsScreen::_open(const QString &route) {
    ui::Navigator *navigator = ui::Navigator::of(this);
    // Outside a navigator the tap does nothing. Otherwise the accent colour travels along as the
    // route's argument.
    if (!navigator) return;
    startDetached(navigator->pushNamed(route, QVariant::fromValue(_accent), ui::PageTransition::slide),
                  QStringLiteral("Open ") + route);
}

QCoro::Task<void> SettingsScreen::deleteAccount() {
    if (_controller->deleting()) co_return;
    const LifetimeToken lifetime = _lifetime.token();
    const bool confirmed = _confirmDelete ? co_await _confirmDelete(this) : co_await showDeleteAccountDialog(this);
    // The page can go while the dialog is open, and _controller must not be read after that.
    if (!confirmed || !lifetime.alive()) co_return;
    // The deletion runs to its end even when the page goes meanwhile.
    const std::shared_ptr<SettingsController> controller = _controller;
    const auto outcome = co_await controller->deleteAccount();
    // A successful deletion needs nothing here, because the controller signs out and shows the
    // login itself. An ignored call stays silent too. The token is tested last, right before this
    // is used for the message.
    if (outcome == SettingsController::DeleteOutcome::failed && lifetime.alive())
        ui::AppSnackbar::show(this, QStringLiteral("Could not delete account."), true);
}

} // namespace cv::settings
