/*
 * Shows the account's linked devices and lets the user remove one after a confirmation. The
 * controller holds the state; each of its notifications runs _sync, which puts a spinner, a
 * failure view or the list of cards into the body. A tap on a card goes through removeDevice to
 * the confirmation and then to the controller's remove, whose outcome comes back as a new state
 * and a toast. Callbacks into the screen pass through its lifetime guard, because a pending
 * removal can keep the controller alive after the screen is gone.
 */
#include "ui/devices/devices_screen.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include "ui/devices/device_labels.h"
#include "ui/kit/confirm_dialogs.h"
#include "ui/kit/fade_switcher.h"
#include "ui/kit/orbit_widgets.h"
#include "ui/kit/pill_button.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "util/async.h"

namespace cv::ui {

namespace {

const QString kLoadingKey = QStringLiteral("loading");
const QString kFailedKey = QStringLiteral("failed");
const QString kListKey = QStringLiteral("list");
constexpr int kToastMs = 3200;
const QColor kRemoveRed = argb(0xFFFF5252);

// A missing platform becomes an empty name, matches nothing and gets the last glyph, as an unknown
// one does.
QString platformGlyph(const std::optional<QString> &platform) {
    const QString name = platform.value_or(QString());
    if (name == QStringLiteral("android") || name == QStringLiteral("ios")) return QString(QChar(0xe32c));
    if (name == QStringLiteral("windows") || name == QStringLiteral("macos") || name == QStringLiteral("linux"))
        return QString(QChar(0xe30a));
    return QString(QChar(0xe1b1));
}

// The initial value of _confirm. The wording follows isCurrent because removing this device ends
// in a sign-out, while removing another leaves the user here.
QCoro::Task<bool> askToRemove(QWidget *context, DeviceInfo device) {
    const bool current = device.isCurrent;
    ConfirmDialogLook look{{},
                           kRemoveRed,
                           current ? QStringLiteral("Sign out this device?") : QStringLiteral("Remove this device?"),
                           current ? QStringLiteral("This device will be signed out and its keys removed.")
                                   : QStringLiteral("That device will be signed out and can no longer read new "
                                                    "messages."),
                           QStringLiteral("Remove"),
                           0.12,
                           0.35,
                           1.0,
                           ConfirmDialogLayout::plain()};
    co_return co_await showConfirmDialog(context, std::move(look));
}

// Everything is taken by value, since the coroutine outlives the call that started it: the shared
// pointer keeps the controller alive while the dialog is open, and the copied function stays in
// the frame until its own task completes.
QCoro::Task<void> confirmThenRemove(QPointer<QWidget> context,
                                    std::function<QCoro::Task<bool>(QWidget *, DeviceInfo)> confirm,
                                    std::shared_ptr<DevicesController> controller, DeviceInfo device) {
    const bool confirmed = co_await confirm(context, device);
    // The screen's destructor disposes the controller, so a confirmation that arrives after the
    // screen has closed removes nothing.
    if (!confirmed || controller->isDisposed()) co_return;
    co_await controller->remove(std::move(device));
}

} // namespace

DeviceCard::DeviceCard(DeviceInfo device, QColor accent, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _device(std::move(device)), _accent(std::move(accent)), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("deviceCard"));
    setFixedHeight(74);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void DeviceCard::setInteractive(bool interactive) {
    _interactive = interactive;
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Both checks sit here, so a call from code is held to the same rule as a mouse release.
void DeviceCard::click() {
    if (_interactive && _onTap) _onTap();
}

void DeviceCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(whiteAt(0.035));
    painter.setPen(QPen(whiteAt(0.07), 1));
    // Inset by half the pen's width, so the one-pixel outline falls wholly inside the widget
    // instead of being cut at its edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);

    // Centred in the card: at the fixed height of 74 the box runs from 17 to 57, and the text
    // starts at 56 + 14 = 70 from the left.
    const QRectF iconBox(16, (height() - 40) / 2.0, 40, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(_accent, 0.12));
    painter.drawRoundedRect(iconBox, 12, 12);
    painter.setFont(Fonts::icons(22));
    painter.setPen(_accent);
    painter.drawText(iconBox, Qt::AlignCenter, platformGlyph(_device.platform));

    const double textLeft = iconBox.right() + 14;
    const double textRight = width() - 16.0;
    const std::optional<QString> os = deviceOsLine(_device);
    const std::optional<QString> linked = deviceLinkedAt(_device);
    const bool twoLines = os || linked;
    // At height 74 a name with a line below starts at 17 and that line at 41; a name alone starts
    // at 27, so that its 20 pixels are centred.
    const double nameTop = twoLines ? height() / 2.0 - 20 : height() / 2.0 - 10;

    // The tag's room is kept first, so a long name is the one cut.
    QFont tagFont = Fonts::text(9, QFont::Black);
    tagFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    const QString tag = QStringLiteral("THIS DEVICE");
    // The 14 extra pixels are the tag's inner padding. Zero means no tag, and then no gap is
    // reserved either.
    const double tagWidth = _device.isCurrent ? QFontMetricsF(tagFont).horizontalAdvance(tag) + 14 : 0;
    const QFont nameFont = Fonts::text(14, QFont::Bold);
    const QFontMetricsF nameMetrics(nameFont);
    // In a card 400 wide the text spans 70 to 384, so 314; a tag of 90 and its gap of 8 leave 216
    // for the name. The floor at zero keeps a very narrow card from giving a negative width.
    const double nameRoom = std::max(0.0, textRight - textLeft - (tagWidth > 0 ? tagWidth + 8 : 0));
    const QString name = nameMetrics.elidedText(_device.displayName(), Qt::ElideRight, nameRoom);
    painter.setFont(nameFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(textLeft, nameTop, nameRoom, 20), Qt::AlignVCenter | Qt::AlignLeft, name);
    if (_device.isCurrent) {
        // Placed after the width the name really takes once elided, so the tag follows a short
        // name closely instead of standing at the far right.
        const QRectF tagBox(textLeft + nameMetrics.horizontalAdvance(name) + 8, nameTop + 1, tagWidth, 18);
        painter.setPen(QPen(withOpacity(_accent, 0.45), 1));
        painter.setBrush(withOpacity(_accent, 0.12));
        painter.drawRoundedRect(tagBox, 9, 9);
        painter.setFont(tagFont);
        painter.setPen(_accent);
        painter.drawText(tagBox, Qt::AlignCenter, tag);
    }
    if (!twoLines) return;
    const QFont lineFont = Fonts::text(11);
    painter.setFont(lineFont);
    double x = textLeft;
    const double lineTop = nameTop + 24;
    const QFontMetricsF lineMetrics(lineFont);
    if (os) {
        const QString text = lineMetrics.elidedText(*os, Qt::ElideRight, textRight - x);
        painter.setPen(whiteAt(0.6));
        painter.drawText(QRectF(x, lineTop, textRight - x, 16), Qt::AlignVCenter | Qt::AlignLeft, text);
        // Moves on by the elided text's width, so the link date gets only what the system line
        // leaves over.
        x += lineMetrics.horizontalAdvance(text);
    }
    if (linked && x < textRight) {
        // The separator is joined to the date before eliding, so both are cut as one text, and it
        // is left out when there is no system line before it.
        const QString text =
            lineMetrics.elidedText((os ? QStringLiteral(" · ") : QString()) + *linked, Qt::ElideRight, textRight - x);
        painter.setPen(whiteAt(0.35));
        painter.drawText(QRectF(x, lineTop, textRight - x, 16), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

// Acting on the release lets the user cancel a press by dragging off the card before letting go.
void DeviceCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

DevicesScreen::DevicesScreen(QColor accentColor, DevicesPorts ports, QWidget *parent)
    : QWidget(parent), _accent(std::move(accentColor)),
      _controller(chat::makeController<DevicesController>(std::move(ports))), _confirm(askToRemove) {
    setObjectName(QStringLiteral("devicesScreen"));
    _frame = buildSettingsPageFrame(
        this, {.title = QStringLiteral("LINKED DEVICES"), .onBack = nullptr, .trailing = nullptr, .maxWidth = 560});
    _body = new FadeSwitcher(280, Qt::AlignCenter, _frame.content);
    _body->setObjectName(QStringLiteral("devicesBody"));
    _frame.body->addWidget(_body, 1);
    _toast = new ZemiToast(QMargins(20, 0, 20, 24), this);
    _toasts = new ToastController(this);
    _toasts->attach(_toast);
    _controller->setToastHandler(_lifetime.guard([this](QString message, bool error) {
        _toasts->show(ZemiToastData(message, error ? ZemiToastType::error : ZemiToastType::success, _accent), kToastMs);
    }));
    _controller->addListener(_lifetime.guard([this] { _sync(); }));
    // The listener hears only later changes, so the first state is drawn by hand, once the body
    // exists.
    _sync();
}

// The guard expires first, so that nothing set off by disposing the controller can call into a
// screen being torn down.
DevicesScreen::~DevicesScreen() {
    _lifetime.expire();
    _controller->dispose();
}

QString DevicesScreen::bodyKey() const { return _body->currentKey(); }

// Cards are held by QPointer, so one deleted elsewhere reads as null and is skipped.
QList<DeviceCard *> DevicesScreen::cards() const {
    QList<DeviceCard *> shown;
    for (const QPointer<DeviceCard> &card : _cards)
        if (card) shown.append(card);
    return shown;
}

void DevicesScreen::removeDevice(const DeviceInfo &device) {
    // Spares the user a dialog that could lead nowhere: remove() refuses a second removal by
    // itself, but only after the confirmation.
    if (_controller->isBusy()) return;
    startDetached(confirmThenRemove(this, _confirm, _controller, device), QStringLiteral("Remove device"));
}

void DevicesScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The toast's height depends on the width, so it is measured anew at each resize and pinned to
    // the bottom edge, above the list.
    const int toastHeight = _toast->heightForWidth(width());
    _toast->setGeometry(0, height() - toastHeight, width(), toastHeight);
    _toast->raise();
}

// The retry puts the controller back to loading and notifies, which makes _sync replace this view
// with the spinner.
QWidget *DevicesScreen::_buildFailed() {
    DevicesController *controller = _controller.get();
    return buildLoadFailedView(_accent, QStringLiteral("COULD NOT LOAD DEVICES"),
                               QStringLiteral("Check your connection and try again."),
                               [controller] { controller->retry(); });
}

// Redraws the body from the controller's state alone, so it may run at any notification. The
// loading and failed states replace the whole page; the ready state keeps an existing list page
// and refills its column.
void DevicesScreen::_sync() {
    const DevicesController &state = *_controller;
    switch (state.load()) {
    case DevicesController::Load::loading:
        // The cards belong to the page that is being replaced, so only the pointers are let go
        // here.
        _cards.clear();
        _body->setChild(kLoadingKey, new OrbitSpinner(_accent, 48));
        return;
    case DevicesController::Load::failed:
        _cards.clear();
        _body->setChild(kFailedKey, _buildFailed());
        return;
    case DevicesController::Load::ready:
        break;
    }
    // Built only when the list isn't already shown. Later changes reuse the page, so a removal
    // doesn't swap the scroll area for a new one.
    if (_body->currentKey() != kListKey || !_cardsColumn) {
        auto *inner = new QWidget;
        _cardsColumn = new QVBoxLayout(inner);
        _cardsColumn->setContentsMargins(20, 20, 20, 96);
        _cardsColumn->setSpacing(10);
        _body->setChild(kListKey, makeSettingsScrollArea(inner, QStringLiteral("devicesList")));
    }
    // The list is small: its cards are made again at every change.
    for (const QPointer<DeviceCard> &card : _cards)
        delete card.data();
    _cards.clear();
    // Null when no removal was running at the last pass, and deleting null does nothing.
    delete _busyIndicator.data();
    // Deleting a widget already takes its item out of the layout, so what is left is the stretch
    // from the last pass. Kept, it would push the new cards down.
    while (QLayoutItem *item = _cardsColumn->takeAt(0))
        delete item;
    QWidget *inner = _cardsColumn->parentWidget();
    for (const DeviceInfo &device : state.devices()) {
        // The callback holds its own copy of the device, because the controller replaces its list
        // at each refresh.
        auto *card = new DeviceCard(device, _accent, _lifetime.guard([this, device] { removeDevice(device); }), inner);
        // The controller notifies both when a removal starts and when it ends in this screen, so
        // the new cards are made inert and later active again.
        card->setInteractive(!state.isBusy());
        _cardsColumn->addWidget(card);
        _cards.append(card);
    }
    if (state.isBusy()) {
        auto *spinner = new OrbitSpinner(_accent, 36, inner);
        spinner->setObjectName(QStringLiteral("devicesBusy"));
        _busyIndicator = spinner;
        _cardsColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    }
    // Takes the spare height, so a few cards stay together at the top.
    _cardsColumn->addStretch(1);
}

} // namespace cv::ui
