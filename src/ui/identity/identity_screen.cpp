/*
 * Shows the form for a new identity and keeps it in step with one controller. Controls send edits
 * to the controller, whose notifications come back through _onUpdate, which starts a colour fade
 * if needed and writes the controller's state into the controls. A submit runs as a detached
 * coroutine and ends in a toast or in _enterDashboard, which plays the implosion; only its
 * completion opens the dashboard. Coroutines may outlive the page, so they check a lifetime token
 * before touching it again.
 */
#include "ui/identity/identity_screen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <set>

#include "domain/models/identity_ui.h"
#include "routing/route_names.h"
#include "tutorial/tutorial.h"
#include "tutorial/tutorial_scope.h"
#include "ui/identity/identity_form_fields.h"
#include "ui/identity/identity_page_elements.h"
#include "ui/identity/identity_tutorial_director.h"
#include "ui/kit/app_snackbar.h"
#include "ui/kit/atmosphere_background.h"
#include "ui/kit/image_gallery_editor.h"
#include "ui/kit/pro_color_picker.h"
#include "ui/kit/section_label.h"
#include "ui/kit/segment_selectors.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/curves.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/navigator.h"
#include "util/async.h"

namespace cv::identity {

namespace {
const QColor kStartColor = ui::argb(0xFF6366F1);

// Used when the enterDashboard port is empty. If no navigator is found from the given widget,
// nothing happens.
void defaultEnterDashboard(QWidget *from, const Identity &identity, const std::optional<QString> &) {
    if (ui::Navigator *navigator = ui::Navigator::of(from))
        startDetached(navigator->pushNamedAndRemoveUntil(routes::kDashboard, QVariant::fromValue(identity)),
                      QStringLiteral("Enter dashboard"));
}
} // namespace

// _ports is declared before _controller, so the parameter has already been moved into it; the
// controller must be made from _ports.form, not from ports.
IdentityScreen::IdentityScreen(IdentityScreenPorts ports, QWidget *parent)
    : QWidget(parent), _ports(std::move(ports)), _controller(chat::makeController<IdentityController>(_ports.form)) {
    setObjectName(QStringLiteral("IdentityScreen"));
    setAttribute(Qt::WA_StyledBackground);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);

    // With both ends of the fade equal, displayColor() gives this colour whatever the animation's
    // value, so the page opens without a fade. It must be set before _buildForm, which hands
    // _targetColor to the controls as their first accent.
    _fromColor = _targetColor = computedColor();
    _background = new ui::ZemiBackground(_targetColor, this);

    auto *page = new IdentityScrimPage;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    _topNav = new IdentityTopNav(QString::fromLatin1(kTitle), page);
    pageLayout->addWidget(_topNav);
    _scroll = new QScrollArea(page);
    _scroll->setObjectName(QStringLiteral("identityFormScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolled by wheel and keyboard; a bar would cut into the page's glow.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // On a wide window the form keeps the width of a phone-sized column.
    auto *track = new QWidget;
    auto *trackLayout = new QHBoxLayout(track);
    trackLayout->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(track);
    column->setMaximumWidth(kColumnMaxWidth);
    // Must run before the tutorial scope is made, because the scope's factory reads _avatar and
    // _scroll, which are set by this call and above.
    _buildForm(column);
    trackLayout->addWidget(column);
    _scroll->setWidget(track);
    // The page's background shows through the scrolled column.
    _scroll->viewport()->setAutoFillBackground(false);
    track->setAutoFillBackground(false);
    pageLayout->addWidget(_scroll, 1);
    // Errors show in a slot of their own above the submit bar, never over the
    // fields the user has to correct: the form's view shrinks while one shows.
    _toast = new ui::ZemiToast(QMargins(20, 8, 20, 8), page);
    pageLayout->addWidget(_toast);
    _submitBar = new IdentitySubmitBar(&_submitPulseController, &_orbitController, kColumnMaxWidth, page);
    pageLayout->addWidget(_submitBar);

    // The identity part of the tour: its director follows the form and flies
    // into the implosion, so the implosion lies in the page beneath it.
    _implosion = new ui::PainterView<IdentityOrbitImplosionPainter>(paintIdentityOrbitImplosion, {}, page);
    // The scope takes the finished page as its content, and the factory makes the director that
    // lies over it. The director gets the colour shown at that moment; later colours reach it
    // through _applyColor.
    _scope = new tutorial::TutorialScope(
        QString::fromLatin1(tutorial::kIdentity),
        [this](tutorial::TutorialScope *scope) -> QWidget * {
            return new IdentityTutorialDirector(_controller, _avatar->nicknameField(), _scroll, &_transitionController,
                                                displayColor(), scope);
        },
        page, std::nullopt, this);

    // Stays hidden until _enterDashboard shows and raises it, so it covers nothing while the form
    // is in use.
    _implosion->hide();
    _toasts = new ui::ToastController(this);
    _toasts->attach(_toast);

    connect(_submitBar->button(), &IdentitySubmitButton::tapped, this, &IdentityScreen::handleSubmit);
    connect(_submitBar->consent(), &IdentityConsentNote::termsRequested, this, [this] {
        if (_ports.openLegal) _ports.openLegal(this, false, displayColor());
    });
    connect(_submitBar->consent(), &IdentityConsentNote::privacyRequested, this, [this] {
        if (_ports.openLegal) _ports.openLegal(this, true, displayColor());
    });
    // Two routes lead to _onUpdate. The general listener goes through _onFormChanged, which may
    // take the focus from the nickname field; nicknameChanged goes there directly, so that route
    // leaves the focus alone while the user types.
    _controller->addListener([this] { _onFormChanged(); });
    connect(_controller.get(), &IdentityController::nicknameChanged, this, &IdentityScreen::_onUpdate);
    connect(&_colorController, &ui::AnimationController::valueChanged, this, &IdentityScreen::_applyColor);
    // The orbit phase is read afresh on every step, so the orbit keeps turning inside the
    // implosion instead of freezing at the phase it had when the transition began.
    connect(&_transitionController, &ui::AnimationController::valueChanged, this, [this](double value) {
        _implosion->setParams({.progress = value, .color = displayColor(), .orbitPhase = _orbitController.value()});
    });
    // Other status changes, and a completion without an arriving identity, are ignored. The
    // identity and notice are copied to locals first, because replacing the navigation stack can
    // destroy this page, and its members with it, during the call.
    connect(&_transitionController, &ui::AnimationController::statusChanged, this, [this](ui::AnimationStatus status) {
        if (status != ui::AnimationStatus::completed || !_arriving) return;
        const Identity identity = *_arriving;
        const std::optional<QString> notice = _arrivingNotice;
        if (_ports.enterDashboard) {
            _ports.enterDashboard(this, identity, notice);
        } else {
            defaultEnterDashboard(this, identity, notice);
        }
    });
    _orbitController.repeat();
    // No change has been reported yet, so the first state and colour are pushed by hand. Without
    // these calls the controls would keep their construction values until the first edit.
    _syncControls();
    _applyColor();
}

// The token expires first, so a coroutine that resumes later sees the page as gone. The toast is
// dismissed while its widget still exists, since QWidget deletes the children only after this
// body. Disposing the controller also stops submitIdentityForm from starting a recovery request.
IdentityScreen::~IdentityScreen() {
    _lifetime.expire();
    _toasts->dismiss();
    _controller->dispose();
}

// Lays out the controls from top to bottom and wires them. Called once, from the constructor; it
// needs _controller and _targetColor to be set already.
void IdentityScreen::_buildForm(QWidget *column) {
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(0);
    // Adds one block: the gap above it, then the label with 14 pixels below it, then the control.
    // A null label drops both the label and its spacing.
    auto section = [layout](int gap, QWidget *label, QWidget *control) {
        layout->addSpacing(gap);
        if (label) {
            layout->addWidget(label);
            layout->addSpacing(14);
        }
        layout->addWidget(control);
    };
    _avatar = new IdentityAvatarNameField(_controller.get(), &_orbitController, _targetColor, column);
    section(20, nullptr, _avatar);

    // The photos have a widget of their own with the 20 pixel gap as its top margin. When
    // _syncControls hides it for an empty list the gap goes too, whereas a spacing added to the
    // outer layout would remain.
    _photosSection = new QWidget(column);
    auto *photos = new QVBoxLayout(_photosSection);
    photos->setContentsMargins(0, 20, 0, 0);
    photos->setSpacing(14);
    photos->addWidget(new ui::SectionLabel(QStringLiteral("PHOTOS"), {}, _photosSection));
    _gallery = new ui::ImageGalleryEditor(IdentityController::kMaxImages, _ports.photos, _photosSection);
    _gallery->setObjectName(QStringLiteral("identityGalleryEditor"));
    photos->addWidget(_gallery);
    layout->addWidget(_photosSection);

    _zemiLabel = new ui::SectionLabel(QStringLiteral("YOUR ZEMI"), QStringLiteral("(0/3)"), column);
    _zemis = new ui::ZemiSelector({}, column);
    _zemis->setObjectName(QStringLiteral("identityZemiSelector"));
    // The anchor ids "zemi", "gender" and "age" are the strings identityCoachTarget returns;
    // changing one side alone would leave the pointer without its target.
    tutorial::TutorialAnchor::place(_zemis, QStringLiteral("zemi"));
    section(32, _zemiLabel, _zemis);

    _gender = new ui::GenderSelector(std::nullopt, _targetColor, column);
    _gender->setObjectName(QStringLiteral("identityGenderSelector"));
    tutorial::TutorialAnchor::place(_gender, QStringLiteral("gender"));
    section(44, new ui::SectionLabel(QStringLiteral("IDENTITY"), {}, column), _gender);

    _age = new IdentityAgeStepper(std::nullopt, _targetColor, QStringLiteral("18"), column);
    _age->setObjectName(QStringLiteral("identityAgeStepper"));
    tutorial::TutorialAnchor::place(_age, QStringLiteral("age"));
    section(28, new ui::SectionLabel(QStringLiteral("AGE"), {}, column), _age);

    _duration = new IdentityDurationSelector(_controller->duration(), _targetColor, column);
    _duration->setObjectName(QStringLiteral("identityDurationSelector"));
    section(44, nullptr, _duration);

    _colorPicker = new ui::ProColorPicker(std::nullopt, column);
    _colorPicker->setObjectName(QStringLiteral("identityColorPicker"));
    section(28, new ui::SectionLabel(QStringLiteral("IDENTITY COLOR"), {}, column), _colorPicker);

    _settings = new IdentityAdvancedSettings(_targetColor, column);
    _settings->setObjectName(QStringLiteral("identityAdvancedSettings"));
    section(28, nullptr, _settings);
    layout->addSpacing(40);
    // Takes up spare height in a tall window, so the controls keep their spacing and stay at the
    // top.
    layout->addStretch(1);

    IdentityController *controller = _controller.get();
    // Edits go to the controller, and the controls are then refreshed from it. Picking photos and
    // sharing the location are coroutines, so a lambda starts them detached, with a label naming
    // the task.
    connect(_gallery, &ui::ImageGalleryEditor::addRequested, this,
            [this] { startDetached(_controller->pickImages(), QStringLiteral("Pick photos")); });
    connect(_gallery, &ui::ImageGalleryEditor::removeRequested, controller, &IdentityController::removeImage);
    connect(_gallery, &ui::ImageGalleryEditor::reorderRequested, controller, &IdentityController::reorderImages);
    connect(_zemis, &ui::ZemiSelector::toggled, controller, &IdentityController::toggleZemi);
    connect(_gender, &ui::GenderSelector::changed, controller, &IdentityController::setGender);
    connect(_age, &IdentityAgeStepper::changed, this, [this](int age) { _controller->setAge(age); });
    connect(_age, &IdentityAgeStepper::error, this, &IdentityScreen::showToast);
    connect(_duration, &IdentityDurationSelector::changed, controller, &IdentityController::setDuration);
    connect(_colorPicker, &ui::ProColorPicker::changed, controller, &IdentityController::setCustomColor);
    connect(_settings, &IdentityAdvancedSettings::toggleRequested, controller, &IdentityController::toggleSettings);
    connect(_settings, &IdentityAdvancedSettings::ghostModeChanged, controller, &IdentityController::setGhostMode);
    connect(_settings, &IdentityAdvancedSettings::shareLocationChanged, this,
            [this](bool on) { startDetached(_runShareLocation(on), QStringLiteral("Share location")); });
}

QColor IdentityScreen::computedColor() const {
    return IdentityUI::formColor(_controller->customColor(), _controller->nickname(), _controller->selectedZemis(),
                                 _controller->gender());
}

// Mixes the two ends of the fade by the eased animation value: _fromColor at the start,
// _targetColor at the end. It is worked out on each call, so it is right in the middle of a fade
// as well.
QColor IdentityScreen::displayColor() const {
    const double t = ui::curves::easeInOut().transform(_colorController.value());
    return ui::lerpColor(_fromColor, _targetColor, t);
}

QString IdentityScreen::toastMessage() const {
    const auto &current = _toasts->current();
    return current ? current->message : QString();
}

void IdentityScreen::_onFormChanged() {
    // Touching any other control once the nickname is long enough leaves the field.
    QLineEdit *field = _avatar->nicknameField();
    if (_controller->trimmedNicknameLength() >= IdentityController::kMinNicknameLength && field->hasFocus())
        field->clearFocus();
    _onUpdate();
}

void IdentityScreen::_onUpdate() {
    _syncDisplayColor();
    _syncControls();
}

// Starts a fade only when the form's colour really changed; otherwise every edit would restart the
// 1400 ms animation.
void IdentityScreen::_syncDisplayColor() {
    const QColor computed = computedColor();
    if (computed == _targetColor) return;
    // A fade under way continues from where it is.
    _fromColor = displayColor();
    _targetColor = computed;
    _colorController.forward(0.0);
}

// Runs on every step of the fade. The submit bar takes its flags and colour in one call, so the
// flags are worked out again here just to pass the new colour.
void IdentityScreen::_applyColor() {
    const QColor color = displayColor();
    _background->setColor(color);
    _avatar->setAccent(color);
    _gender->setAccent(color);
    _age->setAccent(color);
    _duration->setAccent(color);
    _settings->setAccent(color);
    _submitBar->setState(_controller->isFormValid() && !_controller->isSubmitting(), _controller->isSubmitting(),
                         color);
    if (auto *director = tourDirector()) director->setColor(color);
}

// Gives null when the scope has no overlay or the overlay is of another type, so callers must
// check the result.
IdentityTutorialDirector *IdentityScreen::tourDirector() const {
    return _scope ? qobject_cast<IdentityTutorialDirector *>(_scope->overlay()) : nullptr;
}

// Writes the controller's whole state into the controls. It can be called at any time and as often
// as needed, since it depends on nothing but the controller.
void IdentityScreen::_syncControls() {
    _avatar->sync();
    QList<ui::GalleryPhoto> items;
    for (const QString &path : _controller->images())
        items.append(ui::GalleryPhoto::picked(path));
    // An unchanged list is not set again, so an edit elsewhere in the form does not rebuild the
    // photo strip.
    if (_gallery->items() != items) _gallery->setItems(items);
    _photosSection->setVisible(!items.isEmpty());
    const QList<ZemiType> &zemis = _controller->selectedZemis();
    _zemis->setSelected(std::set<ZemiType>(zemis.begin(), zemis.end()));
    if (_zemiLabel->hint()) _zemiLabel->hint()->setText(QStringLiteral("(%1/3)").arg(zemis.size()));
    // The controller uses an empty string for no choice, while the selector expects an empty
    // optional.
    _gender->setSelected(_controller->gender().isEmpty() ? std::nullopt
                                                         : std::optional<QString>(_controller->gender()));
    _age->setAge(_controller->age());
    _duration->setValue(_controller->duration());
    // Written only when the values differ, so a colour the picker itself has just reported is not
    // set on it again.
    if (_colorPicker->value() != _controller->customColor()) _colorPicker->setValue(_controller->customColor());
    _settings->setState(_controller->settingsExpanded(), _controller->shareLocation(), _controller->ghostMode());
    _submitBar->setState(_controller->isFormValid() && !_controller->isSubmitting(), _controller->isSubmitting(),
                         displayColor());
}

// Checks for itself, as it is public and can be called without the button. _transitioning covers
// the time after a success, when the request is over but the implosion still plays.
void IdentityScreen::handleSubmit() {
    if (_transitioning || !_controller->isFormValid() || _controller->isSubmitting()) return;
    _submitPulseController.forward(0.0);
    startDetached(_runSubmit(), QStringLiteral("Create identity"));
}

QCoro::Task<void> IdentityScreen::_runSubmit() {
    // Taken before the wait and kept in the coroutine's frame, so it can be asked afterwards
    // without touching a page that may be deleted.
    const LifetimeToken lifetime = _lifetime.token();
    const SubmitOutcome outcome = co_await submitIdentityForm(_controller);
    // Finished after the page left: nothing to show, nowhere to go.
    if (!lifetime.alive()) co_return;
    _finishSubmit(outcome);
}

QCoro::Task<void> IdentityScreen::_runShareLocation(bool on) {
    const LifetimeToken lifetime = _lifetime.token();
    // The local copy keeps the controller alive across the wait even if the page is destroyed.
    // Only a blocked outcome is explained to the user; the others end here silently.
    const std::shared_ptr<IdentityController> controller = _controller;
    const LocationShareOutcome outcome = co_await controller->setShareLocation(on);
    if (!lifetime.alive() || outcome != LocationShareOutcome::blocked) co_return;
    // The snackbar outlives the page; its action does nothing once the page went.
    ui::AppSnackbar::show(this, QString::fromLatin1(LocationShare::kBlockedMessage), true, QStringLiteral("SETTINGS"),
                          _lifetime.guard([source = _ports.form.location] {
                              if (source) source->openLocationSettings();
                          }));
}

// An identity wins over an error message. An outcome with neither, as from a refused call or a
// disposed controller, changes nothing.
void IdentityScreen::_finishSubmit(const SubmitOutcome &outcome) {
    if (outcome.identity) {
        _enterDashboard(*outcome.identity, outcome.notice);
    } else if (outcome.errorMessage) {
        showToast(*outcome.errorMessage);
    }
}

void IdentityScreen::showToast(const QString &message) {
    _toasts->show(ui::ZemiToastData(message, ui::ZemiToastType::error), kToastMs);
    _layoutOverlays();
}

void IdentityScreen::_dismissToast() { _toasts->dismiss(); }

// Runs at most once per page, since _transitioning is never cleared. onArrival is called before
// the animation, so its work can start while the implosion plays. _arriving and the notice must be
// set before forward(), because the completion handler does nothing without an identity.
void IdentityScreen::_enterDashboard(const Identity &identity, const std::optional<QString> &notice) {
    if (_transitioning) return;
    if (_ports.onArrival) _ports.onArrival(identity);
    _transitioning = true;
    _arriving = identity;
    _arrivingNotice = notice;
    _implosion->show();
    _implosion->raise();
    if (auto *director = tourDirector()) director->setTransitioning(true);
    _transitionController.forward(0.0);
}

void IdentityScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _layoutOverlays();
}

// These three lie outside any layout, so each resize must size them by hand to cover the whole
// page.
void IdentityScreen::_layoutOverlays() {
    _background->setGeometry(rect());
    _scope->setGeometry(rect());
    _implosion->setGeometry(rect());
}

} // namespace cv::identity
