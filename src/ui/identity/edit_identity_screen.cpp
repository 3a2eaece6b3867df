/*
 * Shows the edit form for an identity and closes with the saved identity as its result. Controls
 * send their changes to the controller, whose notifications lead back to _onUpdate, which starts a
 * colour fade if needed and then copies the controller's state into the controls. The accent
 * colour is worked out from the form and pushed to the widgets on each step of the fade. Saving
 * and location sharing run as detached coroutines that keep the controller alive but check the
 * page's lifetime before they touch the page again.
 */
#include "ui/identity/edit_identity_screen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <set>

#include "data/services/api/api_error.h"
#include "domain/models/identity_ui.h"
#include "ui/identity/identity_form_fields.h"
#include "ui/identity/identity_page_elements.h"
#include "ui/identity/identity_submit.h"
#include "ui/kit/app_snackbar.h"
#include "ui/kit/atmosphere_background.h"
#include "ui/kit/image_gallery_editor.h"
#include "ui/kit/photo_review_section.h"
#include "ui/kit/pro_color_picker.h"
#include "ui/kit/section_label.h"
#include "ui/kit/segment_selectors.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/curves.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/navigator.h"
#include "util/async.h"

namespace cv::identity {

// The form ports are passed on without a move, because _runShareLocation reads the location source
// from _ports later.
EditIdentityScreen::EditIdentityScreen(Identity identity, EditIdentityScreenPorts ports, QWidget *parent)
    : QWidget(parent), _ports(std::move(ports)),
      _controller(chat::makeController<EditIdentityController>(std::move(identity), _ports.form)) {
    setObjectName(QStringLiteral("EditIdentityScreen"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);

    // Both ends of the fade start equal, so the first paint shows the final colour with no
    // animation. This comes before _buildForm, which hands _targetColor to several fields.
    _fromColor = _targetColor = computedColor();
    _background = new ui::ZemiBackground(_targetColor, this);

    auto *page = new IdentityScrimPage(this);
    page->setObjectName(QStringLiteral("editIdentityPage"));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(new IdentityTopNav(QString::fromLatin1(kTitle), page));
    _scroll = new QScrollArea(page);
    _scroll->setObjectName(QStringLiteral("editIdentityScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area resizes the track to the viewport, so the form follows the window's width up
    // to the column's maximum.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // On a wide window the form keeps the width of a phone-sized column.
    auto *track = new QWidget;
    auto *trackLayout = new QHBoxLayout(track);
    trackLayout->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(track);
    column->setMaximumWidth(kColumnMaxWidth);
    _buildForm(column);
    trackLayout->addWidget(column);
    _scroll->setWidget(track);
    _scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget(), which turns background filling on for the widget it takes.
    // Filled, the track would cover the background behind the page.
    track->setAutoFillBackground(false);
    pageLayout->addWidget(_scroll, 1);
    // Errors show above the save control, never over the fields to correct.
    _toast = new ui::ZemiToast(QMargins(20, 8, 20, 8), page);
    pageLayout->addWidget(_toast);
    auto *bar = new QWidget(page);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(24, 14, 24, 16);
    _submit = new IdentitySubmitButton(&_submitPulseController, &_orbitController, bar, QStringLiteral("SAVE CHANGES"));
    // The 48 is the column's left and right margins of 24 each, so on a wide window the button is
    // no wider than the fields above it.
    _submit->setMaximumWidth(kColumnMaxWidth - 48);
    barRow->addWidget(_submit);
    pageLayout->addWidget(bar);
    _toasts = new ui::ToastController(this);
    _toasts->attach(_toast);

    connect(_submit, &IdentitySubmitButton::tapped, this, &EditIdentityScreen::handleSubmit);
    _controller->addListener([this] { _onUpdate(); });
    // The nickname needs its own connection because setNickname() emits this signal and does not
    // call the listeners.
    connect(_controller.get(), &EditIdentityController::nicknameChanged, this, &EditIdentityScreen::_onUpdate);
    connect(&_colorController, &ui::AnimationController::valueChanged, this, &EditIdentityScreen::_applyColor);
    _orbitController.repeat();
    // Listeners hear only of changes, so the initial state is copied into the controls by hand
    // once everything they touch exists.
    _syncControls();
    _applyColor();
}

// The lifetime ends first, so a coroutine resuming later does not touch the page. The controller
// is disposed explicitly because a running save may still share ownership of it, and its listener
// captures this page.
EditIdentityScreen::~EditIdentityScreen() {
    _lifetime.expire();
    _toasts->dismiss();
    _controller->dispose();
}

void EditIdentityScreen::_buildForm(QWidget *column) {
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(0);
    // Adds the gap, then the label with 14 pixels below it, then the control. Without a label both
    // the label and its spacing are left out.
    auto section = [layout](int gap, QWidget *label, QWidget *control) {
        layout->addSpacing(gap);
        if (label) {
            layout->addWidget(label);
            layout->addSpacing(14);
        }
        layout->addWidget(control);
    };
    _avatar = new IdentityAvatarNameField(_controller.get(), &_orbitController, _targetColor, column, _ports.photos);
    section(20, nullptr, _avatar);

    // The photo and review sections carry their top gap as a margin inside their own widget, not
    // as layout spacing. Hiding the section thus removes the gap too, where spacing in the outer
    // layout would stay behind.
    _photosSection = new QWidget(column);
    auto *photos = new QVBoxLayout(_photosSection);
    photos->setContentsMargins(0, 20, 0, 0);
    photos->setSpacing(14);
    photos->addWidget(new ui::SectionLabel(QStringLiteral("PHOTOS"), {}, _photosSection));
    _gallery = new ui::ImageGalleryEditor(EditIdentityController::kMaxImages, _ports.photos, _photosSection);
    _gallery->setObjectName(QStringLiteral("editIdentityGallery"));
    photos->addWidget(_gallery);
    layout->addWidget(_photosSection);

    _reviewSection = new QWidget(column);
    auto *review = new QVBoxLayout(_reviewSection);
    review->setContentsMargins(0, 28, 0, 0);
    review->setSpacing(14);
    review->addWidget(new ui::SectionLabel(QStringLiteral("REVIEW"), {}, _reviewSection));
    _review = new ui::PhotoReviewSection(_ports.photos, _reviewSection);
    _review->setObjectName(QStringLiteral("editIdentityReview"));
    review->addWidget(_review);
    layout->addWidget(_reviewSection);

    _zemiLabel = new ui::SectionLabel(QStringLiteral("YOUR ZEMI"), QStringLiteral("(0/3)"), column);
    _zemis = new ui::ZemiSelector({}, column);
    _zemis->setObjectName(QStringLiteral("editIdentityZemiSelector"));
    section(32, _zemiLabel, _zemis);

    _age = new IdentityAgeStepper(_controller->age(), _targetColor, QStringLiteral("18"), column);
    _age->setObjectName(QStringLiteral("editIdentityAgeStepper"));
    section(28, new ui::SectionLabel(QStringLiteral("AGE"), {}, column), _age);

    _colorPicker = new ui::ProColorPicker(_controller->customColor(), column);
    _colorPicker->setObjectName(QStringLiteral("editIdentityColorPicker"));
    section(28, new ui::SectionLabel(QStringLiteral("IDENTITY COLOR"), {}, column), _colorPicker);

    _settings = new IdentityAdvancedSettings(_targetColor, column);
    _settings->setObjectName(QStringLiteral("editIdentityAdvancedSettings"));
    section(44, nullptr, _settings);
    layout->addSpacing(40);
    layout->addStretch(1);

    // Plain edits go straight to the controller's slots. Picking, withdrawing and location sharing
    // return tasks that a signal cannot wait for, so they are started detached with a name.
    EditIdentityController *controller = _controller.get();
    connect(_gallery, &ui::ImageGalleryEditor::addRequested, this,
            [this] { startDetached(_controller->pickImages(), QStringLiteral("Pick photos")); });
    connect(_gallery, &ui::ImageGalleryEditor::removeRequested, controller, &EditIdentityController::removePhoto);
    connect(_gallery, &ui::ImageGalleryEditor::reorderRequested, controller, &EditIdentityController::reorderPhotos);
    connect(_review, &ui::PhotoReviewSection::removeRequested, this, [this](const PendingImage &image) {
        startDetached(_controller->removePendingPhoto(image), QStringLiteral("Withdraw photo"));
    });
    connect(_zemis, &ui::ZemiSelector::toggled, controller, &EditIdentityController::toggleZemi);
    connect(_age, &IdentityAgeStepper::changed, this, [this](int age) { _controller->setAge(age); });
    connect(_age, &IdentityAgeStepper::error, this, &EditIdentityScreen::showToast);
    connect(_colorPicker, &ui::ProColorPicker::changed, controller, &EditIdentityController::setCustomColor);
    connect(_settings, &IdentityAdvancedSettings::toggleRequested, controller, &EditIdentityController::toggleSettings);
    connect(_settings, &IdentityAdvancedSettings::ghostModeChanged, controller, &EditIdentityController::setGhostMode);
    connect(_settings, &IdentityAdvancedSettings::shareLocationChanged, this,
            [this](bool on) { startDetached(_runShareLocation(on), QStringLiteral("Share location")); });
}

// Depends on the form alone and not on the fade, so comparing it with _targetColor tells whether
// an edit changed the colour.
QColor EditIdentityScreen::computedColor() const {
    return IdentityUI::formColor(_controller->customColor(), _controller->nickname(), _controller->selectedZemis(),
                                 _controller->gender());
}

// The colour at this moment of the fade, blended from _fromColor to _targetColor by the eased
// progress.
QColor EditIdentityScreen::displayColor() const {
    const double t = ui::curves::easeInOut().transform(_colorController.value());
    return ui::lerpColor(_fromColor, _targetColor, t);
}

// Empty when no toast is showing.
QString EditIdentityScreen::toastMessage() const {
    const auto &current = _toasts->current();
    return current ? current->message : QString();
}

// The colour goes first because _syncControls() passes displayColor() to the save button, which
// must already see the new fade.
void EditIdentityScreen::_onUpdate() {
    _syncDisplayColor();
    _syncControls();
}

void EditIdentityScreen::_syncDisplayColor() {
    const QColor computed = computedColor();
    // Most edits leave the colour as it is; without this check each of them would restart the
    // fade.
    if (computed == _targetColor) return;
    // A fade under way continues from where it is.
    _fromColor = displayColor();
    // Replaced only after _fromColor was taken, since displayColor() blends towards the old
    // target. Swapping the two lines would make the colour jump at the start of the fade.
    _targetColor = computed;
    _colorController.forward(0.0);
}

// Runs for each step of the fade. The save button takes its state and colour in one call, so the
// form's validity is read again here along with the colour.
void EditIdentityScreen::_applyColor() {
    const QColor color = displayColor();
    _background->setColor(color);
    _avatar->setAccent(color);
    _age->setAccent(color);
    _settings->setAccent(color);
    _submit->setState(_controller->isFormValid() && !_controller->isSubmitting(), _controller->isSubmitting(), color);
}

// Copies the controller's whole state into the controls, whichever field changed, so it can be
// called at any time. The gallery, the review list and the colour picker are set only when their
// value differs, which spares them needless updates while the user types a name.
void EditIdentityScreen::_syncControls() {
    _avatar->sync();
    if (_gallery->items() != _controller->images()) _gallery->setItems(_controller->images());
    // Photos under review count as well, so someone whose only photo is still pending can open the
    // gallery and add more.
    _photosSection->setVisible(!_controller->images().isEmpty() || !_controller->pendingImages().isEmpty());
    if (_review->images() != _controller->pendingImages()) _review->setImages(_controller->pendingImages());
    _reviewSection->setVisible(!_controller->pendingImages().isEmpty());
    const QList<ZemiType> &zemis = _controller->selectedZemis();
    // The selector takes a set, so the order of choice is kept in the controller alone. Two chosen
    // zemis read "(2/3)" in the label.
    _zemis->setSelected(std::set<ZemiType>(zemis.begin(), zemis.end()));
    if (_zemiLabel->hint()) _zemiLabel->hint()->setText(QStringLiteral("(%1/3)").arg(zemis.size()));
    _age->setAge(_controller->age());
    if (_colorPicker->value() != _controller->customColor()) _colorPicker->setValue(_controller->customColor());
    _settings->setState(_controller->settingsExpanded(), _controller->shareLocation(), _controller->ghostMode());
    // A too-short name still takes taps, so the page can say why it cannot save.
    _submit->setTakesTapsWhenDisabled(
        !_controller->isSubmitting() && !_controller->gender().isEmpty() && !_controller->selectedZemis().isEmpty() &&
        _controller->trimmedNicknameLength() < EditIdentityController::kMinNicknameLength);
    // Valid and not submitting enables the button, and the second argument reports the running
    // save. _applyColor() makes the same call, so the two must stay alike or a fade would
    // overwrite this state.
    _submit->setState(_controller->isFormValid() && !_controller->isSubmitting(), _controller->isSubmitting(),
                      displayColor());
}

// The order of checks decides the answer. During a save a tap is ignored; a short name, such as
// "Ann" with 3 of the 4 characters needed, brings the toast; any other invalid form ends quietly.
// The pulse starts only once a save really begins.
void EditIdentityScreen::handleSubmit() {
    if (_controller->isSubmitting()) return;
    if (_controller->trimmedNicknameLength() < EditIdentityController::kMinNicknameLength) {
        showToast(QString::fromLatin1(kNameTooShortMessage));
        return;
    }
    if (!_controller->isFormValid()) return;
    _submitPulseController.forward(0.0);
    startDetached(_runSubmit(), QStringLiteral("Save identity"));
}

QCoro::Task<void> EditIdentityScreen::_runSubmit() {
    const LifetimeToken lifetime = _lifetime.token();
    // A local owner keeps the controller alive through the wait, even if the page and its own
    // pointer go away.
    const std::shared_ptr<EditIdentityController> controller = _controller;
    std::optional<Identity> saved;
    QString error;
    try {
        saved = co_await controller->submit();
        // No exception but no identity either still counts as a failure and needs a text of its
        // own.
        if (!saved) error = QString::fromLatin1(kCouldNotSaveMessage);
    } catch (const ApiUnavailable &) {
        error = QString::fromLatin1(kServerUnavailableMessage);
    } catch (const ApiError &failure) {
        // This is the one failure that shows its own message; the others use fixed texts.
        error = failure.message();
    } catch (...) {
        error = QString::fromLatin1(kSomethingWentWrongMessage);
    }
    // The page left meanwhile: nothing to show and nothing to close.
    if (!lifetime.alive()) co_return;
    // The page stays open with every edit in place, so the user can correct the form and try
    // again.
    if (!saved) {
        showToast(error);
        co_return;
    }
    ui::Navigator *navigator = ui::Navigator::of(this);
    // Another page may have been opened on top during the save, and popping then would close that
    // one instead. The identity travels to the opener as the result of the pop.
    if (navigator && navigator->currentPage() == this) navigator->pop(QVariant::fromValue(*saved));
}

QCoro::Task<void> EditIdentityScreen::_runShareLocation(bool on) {
    const LifetimeToken lifetime = _lifetime.token();
    const std::shared_ptr<EditIdentityController> controller = _controller;
    const LocationShareOutcome outcome = co_await controller->setShareLocation(on);
    // Only a blocked outcome is explained here. Changes to the switch itself arrive through the
    // controller's notifications.
    if (!lifetime.alive() || outcome != LocationShareOutcome::blocked) co_return;
    ui::AppSnackbar::show(this, QString::fromLatin1(LocationShare::kBlockedMessage), true, QStringLiteral("SETTINGS"),
                          _lifetime.guard([source = _ports.form.location] {
                              if (source) source->openLocationSettings();
                          }));
}

void EditIdentityScreen::showToast(const QString &message) {
    _toasts->show(ui::ZemiToastData(message, ui::ZemiToastType::error), kToastMs);
}

// The background and the page are in no layout and both fill the window, so each resize has to set
// their geometry by hand. The page is found by its object name, which must match the one set in
// the constructor.
void EditIdentityScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _background->setGeometry(rect());
    if (auto *page = findChild<QWidget *>(QStringLiteral("editIdentityPage"), Qt::FindDirectChildrenOnly))
        page->setGeometry(rect());
}

} // namespace cv::identity
