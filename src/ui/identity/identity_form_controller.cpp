/*
 * Holds the state of an identity form and turns it into a create request. Most setters change one
 * field and notify the listeners; the nickname has its own signal instead. submit checks the form,
 * builds the identity and sends it with the images and, if known, the coordinates. pickImages and
 * submit take a token from _lifetime before they wait and touch the members afterwards only while
 * it is alive; the destructor expires it.
 */
#include "ui/identity/identity_form_controller.h"

#include <algorithm>

namespace cv::identity {

// The service is dereferenced without a check, so it must not be null. The two callbacks that use
// it share its ownership and keep it alive as long as they exist.
IdentityFormPorts IdentityFormPorts::fromService(std::shared_ptr<IdentityService> service,
                                                 std::function<QCoro::Task<QStringList>(int)> pickImages,
                                                 std::shared_ptr<LocationSource> location) {
    IdentityFormPorts ports;
    ports.pickImages = std::move(pickImages);
    ports.createIdentity = [service](Identity identity, QStringList photos, std::optional<Coordinates> at) {
        return service->createIdentity(std::move(identity), std::move(photos), at);
    };
    ports.getIdentity = [service] { return service->getIdentity(); };
    ports.location = std::move(location);
    return ports;
}

// _location is built from _ports.location, so _ports has to be initialised first. Its callback
// notifies the same listeners as the form's setters.
IdentityController::IdentityController(IdentityFormPorts ports)
    : _ports(std::move(ports)), _location(_ports.location, [this] { notifyListeners(); }) {}

IdentityController::~IdentityController() { _lifetime.expire(); }

void IdentityController::dispose() { SafeController::dispose(); }

void IdentityController::setNickname(const QString &text) {
    // Equal text ends here, so a field that writes back what it was just told starts no loop of
    // signals.
    if (text == _nickname) return;
    _nickname = text;
    if (!isDisposed()) emit nicknameChanged();
}

// Counts UTF-16 units, not visible characters: an emoji outside the basic plane counts as 2.
int IdentityController::trimmedNicknameLength() const { return static_cast<int>(_nickname.trimmed().size()); }

std::optional<ui::GalleryPhoto> IdentityController::avatarPhoto() const {
    // The first image serves as the avatar, so removing or reordering images can change it.
    if (_images.isEmpty()) return std::nullopt;
    return ui::GalleryPhoto::picked(_images.first());
}

// Images are not required; the gender, at least one zemi and an age are.
bool IdentityController::isFormValid() const {
    const int length = trimmedNicknameLength();
    return length >= kMinNicknameLength && length <= kMaxNicknameLength && !_gender.isEmpty() && !_zemis.isEmpty() &&
           _age.has_value();
}

void IdentityController::setGender(const QString &code) {
    _gender = code;
    notifyListeners();
}

void IdentityController::toggleZemi(ZemiType zemi) {
    // Tested before the limit, so a chosen zemi can be dropped even when the list is full.
    if (_zemis.contains(zemi)) {
        _zemis.removeAll(zemi);
    } else if (_zemis.size() < kMaxZemis) {
        _zemis.append(zemi);
    }
    // A fourth is ignored, and still told, so the selector redraws its refusal.
    notifyListeners();
}

QCoro::Task<void> IdentityController::pickImages() {
    if (!_ports.pickImages) co_return;
    const LifetimeToken lifetime = _lifetime.token();
    const QStringList chosen = co_await _ports.pickImages(kPickerMaxPixels);
    if (!lifetime.alive() || chosen.isEmpty()) co_return;
    // Worked out after the wait, because the list may have changed meanwhile. With two places left
    // and five images chosen, the first two are added. The floor of 0 matters because mid takes a
    // negative length as the whole rest of the list.
    const qsizetype room = std::max<qsizetype>(0, kMaxImages - _images.size());
    _images.append(chosen.mid(0, room));
    notifyListeners();
}

void IdentityController::removeImage(int index) {
    if (index < 0 || index >= _images.size()) return;
    _images.removeAt(index);
    notifyListeners();
}

void IdentityController::reorderImages(int oldIndex, int newIndex) {
    const int count = static_cast<int>(_images.size());
    if (oldIndex < 0 || oldIndex >= count) return;
    // newIndex counts positions before the image is taken out, so a move to the right lands one
    // lower: in A B C D, moving 0 to 3 gives B C A D. The clamp keeps the target within the list.
    const int target = std::clamp(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, count - 1);
    const QString photo = _images.takeAt(oldIndex);
    _images.insert(target, photo);
    notifyListeners();
}

void IdentityController::toggleSettings() {
    _settingsExpanded = !_settingsExpanded;
    notifyListeners();
}

void IdentityController::setAge(std::optional<int> age) {
    _age = age;
    notifyListeners();
}

void IdentityController::setDuration(const QString &duration) {
    // Only the two codes the server knows are ever written.
    _duration = duration == QLatin1String(kOneNight) ? QString::fromLatin1(kOneNight) : QString::fromLatin1(kLifetime);
    notifyListeners();
}

void IdentityController::setGhostMode(bool on) {
    _ghostMode = on;
    notifyListeners();
}

void IdentityController::setCustomColor(const std::optional<QString> &color) {
    _customColor = color;
    notifyListeners();
}

QCoro::Task<LocationShareOutcome> IdentityController::setShareLocation(bool on) {
    return _location.setShareLocation(on);
}

QCoro::Task<std::optional<Identity>> IdentityController::fetchExistingIdentity() {
    if (!_ports.getIdentity) co_return std::nullopt;
    // An exception from the port passes on to the caller.
    co_return co_await _ports.getIdentity();
}

Identity IdentityController::buildIdentity() const {
    Identity identity;
    identity.nickname = _nickname.trimmed();
    identity.gender = _gender;
    // Without an age the default of Identity stays; submit rules that case out through
    // isFormValid.
    if (_age) identity.age = *_age;
    identity.zemis = _zemis;
    identity.shareLocation = _location.shareLocation();
    identity.ghostMode = _ghostMode;
    identity.duration = _duration;
    identity.customColor = _customColor;
    return identity;
}

QCoro::Task<std::optional<Identity>> IdentityController::submit() {
    // A form that is not ready returns none without notifying, so none alone does not tell that a
    // request was sent.
    if (!isFormValid() || !_ports.createIdentity) co_return std::nullopt;
    const LifetimeToken lifetime = _lifetime.token();
    _submitting = true;
    notifyListeners();
    std::optional<Coordinates> location;
    // A submit made while the position is still fetched sends no coordinates.
    if (_location.shareLocation() && _location.latitude() && _location.longitude())
        location = Coordinates{*_location.latitude(), *_location.longitude()};
    std::optional<Identity> created;
    try {
        created = co_await _ports.createIdentity(buildIdentity(), _images, location);
    } catch (...) {
        // The flag is cleared on failure too, or the form would stay in its submitting state; the
        // error then goes on to the caller.
        if (lifetime.alive()) {
            _submitting = false;
            notifyListeners();
        }
        throw;
    }
    if (lifetime.alive()) {
        _submitting = false;
        notifyListeners();
    }
    // The result is local to the coroutine, so the caller gets it even if the controller is gone.
    co_return created;
}

} // namespace cv::identity
