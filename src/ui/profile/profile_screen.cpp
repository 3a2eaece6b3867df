/*
 * Lays out the profile page and binds it to a `ProfileController`. Input goes to the controller,
 * which notifies its listeners, and `_sync()` copies the new state back into the widgets. The body
 * shows a spinner, an error with a retry, or the form, according to the controller's phase; the
 * save bar sits outside the body and is visible only while editing. The form's widgets do not
 * exist until the editing phase first builds them. A save runs from `handleSubmit()` through
 * `_runSave()`, which closes the page with the saved profile or shows the error as a toast.
 */
#include "ui/profile/profile_screen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "domain/models/identity_ui.h"
#include "ui/identity/identity_form_fields.h"
#include "ui/identity/identity_page_elements.h"
#include "ui/identity/identity_painters.h"
#include "ui/kit/atmosphere_background.h"
#include "ui/kit/dialog_parts.h"
#include "ui/kit/fade_switcher.h"
#include "ui/kit/image_gallery_editor.h"
#include "ui/kit/orbit_widgets.h"
#include "ui/kit/photo_review_section.h"
#include "ui/kit/section_label.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/navigator.h"
#include "ui/runtime/painter_view.h"
#include "ui/runtime/styled_text.h"
#include "util/async.h"

namespace cv::profile {

using ui::whiteAt;
using ui::withOpacity;

namespace {
constexpr int kColumnMaxWidth = 520;

// Without an identity, or without the port that supplies it, the page falls back to the default
// accent.
QColor accentFor(const ProfilePorts &ports) {
    const std::optional<Identity> identity = ports.currentIdentity ? ports.currentIdentity() : std::nullopt;
    return identity ? IdentityUI::uniqueColor(*identity) : ProfileScreen::kDefaultAccent;
}
} // namespace

// The accent is read here because the constructor body later moves `ports.controller` into the
// controller.
ProfileScreen::ProfileScreen(ProfileScreenPorts ports, QWidget *parent)
    : QWidget(parent), _accent(accentFor(ports.controller)), _photos(ports.photos) {
    setObjectName(QStringLiteral("profileScreen"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new ui::ZemiBackground(_accent, this);
    outer->addWidget(background);
    auto *backgroundLayout = new QVBoxLayout(background);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);
    auto *page = new identity::IdentityScrimPage(background);
    backgroundLayout->addWidget(page);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(new identity::IdentityTopNav(QStringLiteral("REAL IDENTITY"), page));
    _body = new ui::FadeSwitcher(280, Qt::AlignCenter, page);
    // The stretch gives the body all spare height, which keeps the toast and the save bar at the
    // bottom.
    pageLayout->addWidget(_body, 1);
    _toastHost = new ui::ZemiToast(QMargins(20, 8, 20, 8), page);
    pageLayout->addWidget(_toastHost);
    _saveBar = new QWidget(page);
    auto *barRow = new QHBoxLayout(_saveBar);
    barRow->setContentsMargins(24, 14, 24, 16);
    _save = new identity::IdentitySubmitButton(&_pulse, &_orbit, _saveBar, QStringLiteral("SAVE"));
    _save->setObjectName(QStringLiteral("profileSaveButton"));
    // The form's column is at most 520 wide with margins of 24 on both sides, so 520 - 48 = 472
    // lines the button up with the fields.
    _save->setMaximumWidth(kColumnMaxWidth - 48);
    barRow->addWidget(_save);
    pageLayout->addWidget(_saveBar);
    _toast = new ui::ToastController(this);
    _toast->attach(_toastHost);

    // The controller loads at once; everything it changes reaches the page.
    _controller = chat::makeController<ProfileController>(std::move(ports.controller));
    _controller->addListener(_lifetime.guard([this] { _sync(); }));
    if (ports.subscribeRejections)
        _unsubscribe = ports.subscribeRejections(
            _lifetime.guard([this](QString reviewId) { _controller->onPhotoRejected(reviewId); }));
    connect(_save, &identity::IdentitySubmitButton::tapped, this, &ProfileScreen::handleSubmit);
    _orbit.repeat();
    // Changes made before the listener was added reached nobody, so the page is brought to the
    // present phase by hand.
    _sync();
}

ProfileScreen::~ProfileScreen() {
    // Expired first, so that nothing triggered by the steps below calls back into a page that is
    // being destroyed. The rejections are unsubscribed before the controller they report to is
    // disposed.
    _lifetime.expire();
    if (_unsubscribe) _unsubscribe();
    _toast->dismiss();
    _controller->dispose();
}

QString ProfileScreen::shownState() const { return _body->currentKey(); }

QWidget *ProfileScreen::_buildError() {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("profileLoadError"));
    auto *column = new QVBoxLayout(box);
    column->setSpacing(18);
    auto *text = new ui::StyledText(QStringLiteral("Could not load your profile."),
                                    {.font = ui::Fonts::text(15, QFont::DemiBold), .color = whiteAt(0.7)});
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    auto *retry = new ui::DialogButton(QStringLiteral("RETRY"),
                                       {withOpacity(_accent, 0.14), withOpacity(_accent, 0.4), Qt::white});
    retry->setObjectName(QStringLiteral("profileRetry"));
    retry->setCursor(Qt::PointingHandCursor);
    // load() switches to the loading phase and notifies, which makes `_sync()` replace this box
    // with the spinner. A second click during the load returns at the controller's `_loading`
    // guard.
    connect(retry, &QAbstractButton::clicked, this,
            [this] { startDetached(_controller->load(), QStringLiteral("Load profile")); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    _retry = retry;
    return box;
}

// Creates the widgets with the controller's present name and age; `_sync()` fills in the photos
// and reviews right after the form is placed.
QWidget *ProfileScreen::_buildForm() {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("profileForm"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *track = new QWidget;
    track->setAutoFillBackground(false);
    auto *trackLayout = new QHBoxLayout(track);
    trackLayout->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(track);
    // The track spans the viewport while the column stops at 520, so a wide page centres it: a
    // width of 800 leaves 140 on each side.
    column->setMaximumWidth(kColumnMaxWidth);
    trackLayout->addWidget(column);
    scroll->setWidget(track);
    // setWidget() makes the track opaque; the page's background shows through it.
    track->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 20, 24, 40);
    layout->setSpacing(0);

    // The avatar inside its orbit ring; a tap adds photos.
    auto *avatarArea = new QWidget(column);
    avatarArea->setFixedSize(140, 140);
    auto *ring = new ui::PainterView<identity::IdentityAvatarRingPainter>(identity::paintIdentityAvatarRing,
                                                                          {0, _accent}, avatarArea);
    ring->setGeometry(0, 0, 140, 140);
    // The ring is the context object because `_orbit` belongs to the page and can outlast the
    // form; the connection ends with the ring.
    connect(&_orbit, &ui::AnimationController::valueChanged, ring,
            [ring, this](double value) { ring->setParams({.progress = value, .color = _accent}); });
    _avatar = new identity::IdentityAvatarCircle(_photos, avatarArea);
    _avatar->move(20, 20);
    _avatar->setAccent(_accent);
    connect(_avatar, &identity::IdentityAvatarCircle::tapped, this,
            [this] { startDetached(_controller->pickImages(), QStringLiteral("Pick photos")); });
    layout->addWidget(avatarArea, 0, Qt::AlignHCenter);
    layout->addSpacing(24);

    _name = new QLineEdit(column);
    _name->setObjectName(QStringLiteral("profileNameField"));
    _name->setMaxLength(ProfileController::kMaxNameLength);
    _name->setAlignment(Qt::AlignCenter);
    _name->setPlaceholderText(QStringLiteral("YOUR NAME"));
    _name->setFont(ui::Fonts::text(16, QFont::Black, 2));
    _name->setFixedHeight(50);
    // Set before textChanged is connected, so the loaded name is not reported back as an edit.
    // `_sync()` does not write this field, which leaves the cursor alone while the user types.
    _name->setText(_controller->name());
    _name->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,15); color: white;"
                                        " border: 1px solid rgba(255,255,255,36); border-radius: 16px; }"
                                        " QLineEdit:focus { border: 1px solid %1; }")
                             .arg(_accent.name()));
    connect(_name, &QLineEdit::textChanged, this, [this](const QString &text) { _controller->setName(text); });
    layout->addWidget(_name);

    // The heading, the gallery and the gap of 28 above them share one widget, so hiding it leaves
    // no empty space. The review section below is built the same way.
    _photosSection = new QWidget(column);
    auto *photos = new QVBoxLayout(_photosSection);
    photos->setContentsMargins(0, 28, 0, 0);
    photos->setSpacing(14);
    photos->addWidget(new ui::SectionLabel(QStringLiteral("PHOTOS"), {}, _photosSection));
    _gallery = new ui::ImageGalleryEditor(ProfileController::kMaxPhotos, _photos, _photosSection);
    _gallery->setObjectName(QStringLiteral("profileGallery"));
    photos->addWidget(_gallery);
    layout->addWidget(_photosSection);

    _reviewSection = new QWidget(column);
    auto *review = new QVBoxLayout(_reviewSection);
    review->setContentsMargins(0, 28, 0, 0);
    review->setSpacing(14);
    review->addWidget(new ui::SectionLabel(QStringLiteral("REVIEW"), {}, _reviewSection));
    _review = new ui::PhotoReviewSection(_photos, _reviewSection);
    review->addWidget(_review);
    layout->addWidget(_reviewSection);

    layout->addSpacing(28);
    layout->addWidget(new ui::SectionLabel(QStringLiteral("AGE"), {}, column));
    layout->addSpacing(14);
    _ageStepper = new identity::IdentityAgeStepper(_controller->age(), _accent, QStringLiteral("18"), column);
    _ageStepper->setObjectName(QStringLiteral("profileAgeStepper"));
    layout->addWidget(_ageStepper);
    // Takes up the spare height when the page is taller than the form, so the fields stay together
    // at the top.
    layout->addStretch(1);

    ProfileController *controller = _controller.get();
    connect(_gallery, &ui::ImageGalleryEditor::addRequested, this,
            [this] { startDetached(_controller->pickImages(), QStringLiteral("Pick photos")); });
    // The gallery only asks for a change. The controller edits its list and notifies, and
    // `_sync()` hands the new list back to the gallery.
    connect(_gallery, &ui::ImageGalleryEditor::removeRequested, this,
            [controller](int index) { controller->removePhoto(index); });
    connect(_gallery, &ui::ImageGalleryEditor::reorderRequested, this,
            [controller](int from, int to) { controller->reorderPhotos(from, to); });
    connect(_review, &ui::PhotoReviewSection::removeRequested, this, [this](const PendingImage &image) {
        startDetached(_controller->removePendingPhoto(image), QStringLiteral("Withdraw photo"));
    });
    connect(_ageStepper, &identity::IdentityAgeStepper::changed, this,
            [controller](int age) { controller->setAge(age); });
    // A message from the stepper goes to the toast and leaves the controller's age as it was.
    connect(_ageStepper, &identity::IdentityAgeStepper::error, this, [this](const QString &message) {
        _toast->show(ui::ZemiToastData(message, ui::ZemiToastType::error), kToastMs);
    });
    return scroll;
}

// Runs on every notification, also for each typed letter of the name. The key checks keep it from
// rebuilding a body that is already shown, which would cost the name field its focus and the form
// its scroll position.
void ProfileScreen::_sync() {
    switch (_controller->phase()) {
    case ProfileController::Phase::loading:
        if (_body->currentKey() != QLatin1String("loading")) {
            _loading = new ui::OrbitSpinner(_accent);
            _body->setChild(QStringLiteral("loading"), _loading);
        }
        break;
    case ProfileController::Phase::failed:
        if (_body->currentKey() != QLatin1String("failed")) _body->setChild(QStringLiteral("failed"), _buildError());
        break;
    case ProfileController::Phase::editing:
        if (_body->currentKey() != QLatin1String("editing")) {
            _form = _buildForm();
            _body->setChild(QStringLiteral("editing"), _form);
        }
        break;
    }
    const bool editing = _controller->phase() == ProfileController::Phase::editing;
    _saveBar->setVisible(editing);
    // canSave() is false both for a short name and during a save, so the saving flag is passed
    // separately to tell the two apart.
    _save->setState(_controller->canSave(), _controller->saving(), _accent);
    // A too-short name still takes taps, so the page can say why it cannot save.
    _save->setTakesTapsWhenDisabled(editing && !_controller->saving() && !_controller->isValid());
    // Everything below belongs to the form, which has not been built before the first editing
    // phase.
    if (!editing || !_form) return;
    const QList<ui::GalleryPhoto> &photos = _controller->photos();
    // The first photo serves as the avatar, so removing it or moving another to the front changes
    // the circle too. An empty list clears it.
    _avatar->setPhoto(photos.isEmpty() ? std::nullopt : std::optional<ui::GalleryPhoto>(photos.first()));
    // Compared first, so an unrelated change such as a new name does not reset the gallery.
    if (_gallery->items() != photos) _gallery->setItems(photos);
    // A pending photo alone is enough to show the gallery: no photos and one under review makes
    // both sections visible. With neither, both are hidden and a tap on the avatar still adds
    // photos.
    _photosSection->setVisible(!photos.isEmpty() || !_controller->pendingImages().isEmpty());
    if (_review->images() != _controller->pendingImages()) _review->setImages(_controller->pendingImages());
    _reviewSection->setVisible(!_controller->pendingImages().isEmpty());
    // Shows the age the controller kept, which may differ from a value it refused.
    _ageStepper->setAge(_controller->age());
}

void ProfileScreen::handleSubmit() {
    if (_controller->saving()) return;
    // Tested before canSave(), which is also false for a short name and would end the tap without
    // a message.
    if (!_controller->isValid()) {
        _toast->show(ui::ZemiToastData(QStringLiteral("Name must be at least 2 characters."), ui::ZemiToastType::error),
                     kToastMs);
        return;
    }
    if (!_controller->canSave()) return;
    _pulse.forward(0.0);
    // Takes away the message of an earlier attempt, so it does not stand beside the new one.
    _toast->dismiss();
    startDetached(_runSave(), QStringLiteral("Save profile"));
}

QCoro::Task<void> ProfileScreen::_runSave() {
    // The token and the shared pointer are taken before the await: the pointer keeps the
    // controller alive until the save returns, and the token tells whether the page's members may
    // still be used.
    const LifetimeToken lifetime = _lifetime.token();
    const std::shared_ptr<ProfileController> controller = _controller;
    const ProfileController::SaveResult result = co_await controller->save();
    // The page left meanwhile: the service keeps what was saved.
    if (!lifetime.alive()) co_return;
    if (result.saved) {
        // The saved profile is the page's result, handed to whoever opened it.
        if (ui::Navigator *navigator = ui::Navigator::of(this)) navigator->pop(QVariant::fromValue(*result.saved));
        co_return;
    }
    // A result with neither a profile nor an error means that no save was started, so nothing is
    // shown. After an error the form stays open with its values for another try.
    if (result.error) _toast->show(ui::ZemiToastData(*result.error, ui::ZemiToastType::error), kToastMs);
}

} // namespace cv::profile
