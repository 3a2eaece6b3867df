/*
 * Builds the match filter screen and keeps it in step with its FilterSettingsController. Taps on
 * the controls go to the controller, which changes its state and notifies; _sync then picks the
 * loading, failed or list body and pushes the current values into the controls. The widgets hold
 * no truth of their own, so any new control needs both a callback into the controller and a line
 * in _sync. Leaving by the back control saves through the controller, and the destructor disposes
 * it.
 */
#include "ui/filter/filter_settings_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

#include "ui/filter/filter_controls.h"
#include "ui/kit/app_back_button.h"
#include "ui/kit/confirm_dialogs.h"
#include "ui/kit/fade_switcher.h"
#include "ui/kit/orbit_widgets.h"
#include "ui/kit/pill_button.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/navigator.h"
#include "util/async.h"

namespace cv::ui {

namespace {

// These keys name the body on show: bodyKey() returns them, and _sync compares against the list
// key to avoid building the list twice.
const QString kLoadingKey = QStringLiteral("loading");
const QString kFailedKey = QStringLiteral("failed");
const QString kListKey = QStringLiteral("list");
const QString kRestartGlyph = icons::restartAlt;
const QString kHistoryGlyph = QString(QChar(0xe889)); // history
constexpr int kToastMs = 3200;

StyledText *sectionLabel(const QString &title, QWidget *parent) {
    auto *label = new StyledText(
        title, {.font = Fonts::text(10, QFont::Black), .color = whiteAt(0.38), .letterSpacing = 2.5}, parent);
    return label;
}

// A rounded, faintly lit container.
class FilterCard : public QWidget {
public:
    explicit FilterCard(QWidget *parent) : QWidget(parent) {}

protected:
    // The half pixel inset puts the 1 wide outline on whole pixels inside the widget, so it is
    // sharp and not cut off.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(whiteAt(0.035));
        painter.setPen(QPen(whiteAt(0.07), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

// A free coroutine whose parameters are copies: the shared pointer keeps the controller alive
// while the dialog is open, and the QPointer turns null if the screen goes away meanwhile.
QCoro::Task<void> confirmThenReset(QPointer<QWidget> context, QColor accent,
                                   std::shared_ptr<FilterSettingsController> controller) {
    const bool confirmed = co_await showResetFilterConfirmDialog(context, accent);
    // The screen may have closed during the question, so a yes counts only while the controller is
    // still in use.
    if (!confirmed || controller->isDisposed()) co_return;
    controller->resetToDefaults();
}

} // namespace

// The body switcher and the toast must exist before the listener and the first _sync, which use
// them. Callbacks that reach into the screen are wrapped by _lifetime.guard, which the destructor
// expires.
FilterSettingsScreen::FilterSettingsScreen(QColor accentColor, FilterSettingsPorts ports, QWidget *parent)
    : QWidget(parent), _accent(std::move(accentColor)),
      _controller(chat::makeController<FilterSettingsController>(std::move(ports))) {
    setObjectName(QStringLiteral("filterSettingsScreen"));
    _reset =
        new PillButton(kRestartGlyph, QStringLiteral("RESET"), _accent, _lifetime.guard([this] { confirmReset(); }));
    _reset->setObjectName(QStringLiteral("filterResetButton"));
    _frame = buildSettingsPageFrame(this, {.title = QStringLiteral("FILTER"),
                                           .onBack = _lifetime.guard([this] { goBack(); }),
                                           .trailing = _reset,
                                           .maxWidth = 560});
    _body = new FadeSwitcher(280, Qt::AlignCenter, _frame.content);
    _body->setObjectName(QStringLiteral("filterBody"));
    _frame.body->addWidget(_body, 1);

    _toast = new ZemiToast(QMargins(20, 0, 20, 24), this);
    _toasts = new ToastController(this);
    _toasts->attach(_toast);
    _controller->setToastHandler(_lifetime.guard([this](QString message, bool error) {
        _toasts->show(ZemiToastData(message, error ? ZemiToastType::error : ZemiToastType::success,
                                    error ? argb(0xFF6366F1) : _accent),
                      kToastMs);
    }));
    _controller->addListener(_lifetime.guard([this] { _sync(); }));
    // The listener hears only later changes, so the state the controller has now is drawn by hand.
    _sync();
}

// The guard expires before the controller is disposed, so nothing that dispose() sets off can call
// back into a screen that is being destroyed.
FilterSettingsScreen::~FilterSettingsScreen() {
    _lifetime.expire();
    _controller->dispose();
}

QString FilterSettingsScreen::bodyKey() const { return _body->currentKey(); }

// Relies on _chips having the order of zemi::values(). Gives null for an unknown zemi, before the
// list is built, or once the chip has been deleted.
FilterZemiChip *FilterSettingsScreen::zemiChip(ZemiType zemi) const {
    const qsizetype index = zemi::values().indexOf(zemi);
    return index >= 0 && index < _chips.size() ? _chips.at(index).data() : nullptr;
}

// Empty until the list has been built.
QString FilterSettingsScreen::distanceText() const { return _distanceValue ? _distanceValue->text() : QString(); }

void FilterSettingsScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The toast lies over the page outside any layout, so it is placed by hand: full width, along
    // the bottom edge. In a screen 800 high, a toast 90 high starts at y = 710. Raising it keeps
    // it above the body.
    const int toastHeight = _toast->heightForWidth(width());
    _toast->setGeometry(0, height() - toastHeight, width(), toastHeight);
    _toast->raise();
}

void FilterSettingsScreen::goBack() {
    // Must come before the pop: a controller disposed without leave() settles leaveSettled with
    // nothing saved.
    _controller->leave();
    if (Navigator *navigator = Navigator::of(this)) navigator->pop();
}

void FilterSettingsScreen::confirmReset() {
    // Nobody waits for the answer here; the coroutine runs on by itself and resets only after a
    // yes.
    startDetached(confirmThenReset(this, _accent, _controller), QStringLiteral("Filter reset"));
}

// Builds the controls without their values: the distance text is empty and no chip is lit until
// the rest of _sync runs straight afterwards.
QWidget *FilterSettingsScreen::_buildList() {
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(20, 20, 20, 96);
    column->setSpacing(0);
    // The callbacks capture this plain pointer, which is good only while the screen holds
    // _controller.
    FilterSettingsController *controller = _controller.get();

    column->addWidget(sectionLabel(QStringLiteral("ZEMIS"), inner));
    column->addSpacing(10);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(10);
    // Starts empty so that each chip's index equals that of its zemi in zemi::values(), which
    // zemiChip depends on.
    _chips.clear();
    for (const ZemiType zemi : zemi::values()) {
        auto *chip = new FilterZemiChip(
            zemi, [controller, zemi] { controller->toggleZemi(zemi); }, inner);
        chips->addWidget(chip);
        _chips.append(chip);
    }
    column->addLayout(chips);
    column->addSpacing(26);

    column->addWidget(sectionLabel(QStringLiteral("SHOW ME"), inner));
    column->addSpacing(10);
    _showMe = new FilterShowMeSelector([controller](QString label) { controller->setShowMe(std::move(label)); }, inner);
    column->addWidget(_showMe);
    column->addSpacing(26);

    column->addWidget(sectionLabel(QStringLiteral("MAX DISTANCE"), inner));
    column->addSpacing(10);
    auto *distanceCard = new FilterCard(inner);
    auto *distanceColumn = new QVBoxLayout(distanceCard);
    distanceColumn->setContentsMargins(18, 14, 18, 12);
    distanceColumn->setSpacing(6);
    auto *distanceRow = new QHBoxLayout;
    auto *distanceValue = new StyledText(
        QString(), {.font = Fonts::text(18, QFont::Black), .color = Qt::white, .letterSpacing = 1.5}, distanceCard);
    distanceValue->setObjectName(QStringLiteral("filterDistanceValue"));
    _distanceValue = distanceValue;
    distanceRow->addWidget(distanceValue);
    distanceRow->addStretch(1);
    // This text is fixed and not built from FilterValues::kMaxDistance, so a change of the maximum
    // has to be made here as well.
    distanceRow->addWidget(new StyledText(QStringLiteral("up to 100 km"),
                                          {.font = Fonts::text(11), .color = whiteAt(0.35)}, distanceCard));
    distanceColumn->addLayout(distanceRow);
    // Each new step goes to the controller during the drag, and _sync then renews the distance
    // text beside it.
    _distance = new FilterStepSlider(
        FilterValues::kMinDistance, FilterValues::kMaxDistance, FilterValues::kDistanceStep, _accent,
        [controller](int km) { controller->setMaxDistance(km); }, distanceCard);
    distanceColumn->addWidget(_distance);
    column->addWidget(distanceCard);
    column->addSpacing(26);

    column->addWidget(sectionLabel(QStringLiteral("ACTIVITY"), inner));
    column->addSpacing(10);
    auto *activityCard = new FilterCard(inner);
    auto *activityRow = new QHBoxLayout(activityCard);
    activityRow->setContentsMargins(16, 14, 16, 14);
    activityRow->setSpacing(14);
    auto *icon = new StyledText(kHistoryGlyph, {.font = Fonts::icons(18), .color = _accent}, activityCard);
    activityRow->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new StyledText(QStringLiteral("Show inactive"),
                                    {.font = Fonts::text(13, QFont::Bold), .color = whiteAt(0.9)}, activityCard));
    texts->addWidget(new StyledText(QStringLiteral("Include profiles offline for 24h+"),
                                    {.font = Fonts::text(11), .color = whiteAt(0.4)}, activityCard));
    activityRow->addLayout(texts, 1);
    _inactive = new FilterSwitch(
        _accent, [controller](bool on) { controller->setShowInactive(on); }, activityCard);
    activityRow->addWidget(_inactive, 0, Qt::AlignVCenter);
    column->addWidget(activityCard);
    column->addSpacing(30);

    _save = new FilterSaveButton(
        _accent, _lifetime.guard([this] { startDetached(_controller->save(), QStringLiteral("Filter save")); }), inner);
    column->addWidget(_save);
    column->addStretch(1);
    return makeSettingsScrollArea(inner, QStringLiteral("filterList"));
}

QWidget *FilterSettingsScreen::_buildFailed() {
    FilterSettingsController *controller = _controller.get();
    // Retry puts the controller back to loading and notifies, so _sync replaces this view with the
    // spinner.
    return buildLoadFailedView(_accent, QStringLiteral("COULD NOT LOAD FILTERS"),
                               QStringLiteral("Your saved filters stay as they are."),
                               [controller] { controller->retry(); });
}

// Runs after every notification. While loading or failed there is no list to fill, so those cases
// swap the body and return; only the ready case goes on to push values into the controls.
void FilterSettingsScreen::_sync() {
    const FilterSettingsController &state = *_controller;
    switch (state.load()) {
    case FilterSettingsController::Load::loading:
        _body->setChild(kLoadingKey, new OrbitSpinner(_accent, 48));
        return;
    case FilterSettingsController::Load::failed:
        _body->setChild(kFailedKey, _buildFailed());
        return;
    case FilterSettingsController::Load::ready:
        // The list is built once and then only updated. Building it anew on each change would
        // destroy the slider in the middle of a drag and lose the scroll position.
        if (_body->currentKey() != kListKey) _body->setChild(kListKey, _buildList());
        break;
    }
    const FilterValues &values = state.values();
    // The values name only the chosen zemis, so all chips are cleared first and the chosen ones
    // lit again. Qt merges the repaint requests, so the step between is not seen.
    for (const QPointer<FilterZemiChip> &chip : _chips)
        if (chip) chip->setSelected(false);
    for (const ZemiType zemi : values.zemis)
        if (FilterZemiChip *chip = zemiChip(zemi)) chip->setSelected(true);
    if (_showMe) _showMe->setSelected(values.showMe);
    // During a drag the slider already has this value and ignores the call; after a reset this is
    // what moves the thumb.
    if (_distance) _distance->setValue(values.maxDistance);
    if (_distanceValue) _distanceValue->setText(distanceLabel(values.maxDistance).toUpper());
    if (_inactive) _inactive->setOn(values.showInactive);
    // canSave() is false during a save, so the button then gets enabled false and saving true,
    // which it draws as the spinner.
    if (_save) _save->setState(state.canSave(), state.isSaving());
}

} // namespace cv::ui
