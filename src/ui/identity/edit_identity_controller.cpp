/*
 * Holds the draft of an identity while it is edited and sends it through the functions given as
 * ports. Setters change a field and tell the listeners, while the nickname has a signal of its
 * own. The picker, the withdrawal of a photo and the save each take a lifetime token before they
 * wait and check it before touching members again. A save sends a snapshot taken before the wait,
 * so edits made meanwhile stay in the draft but are not part of that request.
 */
#include "ui/identity/edit_identity_controller.h"

#include <algorithm>

namespace cv::identity {

EditIdentityPorts EditIdentityPorts::fromService(std::shared_ptr<IdentityService> service,
                                                 std::function<QCoro::Task<QStringList>(int)> pickImages,
                                                 std::shared_ptr<LocationSource> location,
                                                 TextBroadcast *rejectedPhotos) {
    EditIdentityPorts ports;
    ports.pickImages = std::move(pickImages);
    // The lambdas hold the service by shared pointer, so it lives as long as any copy of these
    // functions.
    ports.updateIdentity = [service](Identity identity, QStringList order, QStringList files,
                                     std::optional<Coordinates> at) {
        return service->updateIdentity(std::move(identity), std::move(order), std::move(files), at);
    };
    ports.cancelPendingPhoto = [service](QString reviewId) { return service->cancelPendingPhoto(std::move(reviewId)); };
    ports.rejectedPhotos = rejectedPhotos;
    ports.location = std::move(location);
    return ports;
}

// The location member reads _ports, not the parameter, which has been moved from by then. This
// relies on _ports being declared ahead of _location.
EditIdentityController::EditIdentityController(Identity identity, EditIdentityPorts ports)
    : _ports(std::move(ports)), _nickname(identity.nickname), _pendingImages(identity.pendingImages),
      _gender(identity.gender), _age(identity.age ? std::optional<int>(static_cast<int>(*identity.age)) : std::nullopt),
      _zemis(identity.zemis), _ghostMode(identity.ghostMode), _customColor(identity.customColor),
      _location(
          _ports.location, [this] { notifyListeners(); }, identity.shareLocation) {
    for (const QString &url : identity.imageUrls)
        _images.append(ui::GalleryPhoto::stored(url));
    if (_ports.rejectedPhotos)
        _rejectedPhotoSub =
            connect(_ports.rejectedPhotos, &TextBroadcast::emitted, this, &EditIdentityController::_onPhotoRejected);
}

// Coroutines still waiting find their token expired and leave the members alone.
EditIdentityController::~EditIdentityController() { _lifetime.expire(); }

void EditIdentityController::dispose() {
    disconnect(_rejectedPhotoSub);
    SafeController::dispose();
}

void EditIdentityController::setNickname(const QString &text) {
    // Equal text ends here, so a field that writes its own value back causes no further signal.
    if (text == _nickname) return;
    _nickname = text;
    if (!isDisposed()) emit nicknameChanged();
}

int EditIdentityController::trimmedNicknameLength() const { return static_cast<int>(_nickname.trimmed().size()); }

std::optional<ui::GalleryPhoto> EditIdentityController::avatarPhoto() const {
    if (_images.isEmpty()) return std::nullopt;
    return _images.first();
}

bool EditIdentityController::isFormValid() const {
    const int length = trimmedNicknameLength();
    return length >= kMinNicknameLength && length <= kMaxNicknameLength && !_gender.isEmpty() && !_zemis.isEmpty();
}

void EditIdentityController::toggleSettings() {
    _settingsExpanded = !_settingsExpanded;
    notifyListeners();
}

void EditIdentityController::toggleZemi(ZemiType zemi) {
    if (_zemis.contains(zemi)) {
        _zemis.removeAll(zemi);
    } else if (_zemis.size() < kMaxZemis) {
        _zemis.append(zemi);
    }
    // Told even when a fourth zemi was refused, so a view can set its selection back to the real
    // list.
    notifyListeners();
}

QCoro::Task<void> EditIdentityController::pickImages() {
    const qsizetype free = kMaxImages - _images.size();
    if (free <= 0 || !_ports.pickImages) co_return;
    const LifetimeToken lifetime = _lifetime.token();
    const QStringList chosen = co_await _ports.pickImages(kPickerMaxPixels);
    if (!lifetime.alive() || chosen.isEmpty()) co_return;
    // Room is counted again: photos may have changed while the dialog was open.
    const qsizetype room = std::max<qsizetype>(0, kMaxImages - _images.size());
    // The smaller count wins. With 6 photos at the start free is 2: if one is removed meanwhile
    // room is 3, but still at most 2 are added, and surplus paths are dropped.
    for (const QString &path : chosen.mid(0, std::min(free, room)))
        _images.append(ui::GalleryPhoto::picked(path));
    notifyListeners();
}

void EditIdentityController::removePhoto(int index) {
    if (index < 0 || index >= _images.size()) return;
    _images.removeAt(index);
    notifyListeners();
}

void EditIdentityController::reorderPhotos(int oldIndex, int newIndex) {
    const int count = static_cast<int>(_images.size());
    if (oldIndex < 0 || oldIndex >= count) return;
    // Taking the photo out shifts everything behind it down by one, so a move to the right loses
    // one. With 4 photos, 0 to 3 lands at 2 and 0 to 4 lands at 3, the end, while 3 to 1 stays 1.
    const int target = std::clamp(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, count - 1);
    const ui::GalleryPhoto photo = _images.takeAt(oldIndex);
    _images.insert(target, photo);
    notifyListeners();
}

QCoro::Task<void> EditIdentityController::removePendingPhoto(PendingImage image) {
    if (image.uuid.isEmpty() || !_ports.cancelPendingPhoto) co_return;
    const LifetimeToken lifetime = _lifetime.token();
    const bool cancelled = co_await _ports.cancelPendingPhoto(image.uuid);
    if (!lifetime.alive() || !cancelled) co_return;
    // Matched by id and not by position, as the list may have changed during the wait. The photo
    // stays listed unless the withdrawal was confirmed.
    _pendingImages.removeIf([&image](const PendingImage &pending) { return pending.uuid == image.uuid; });
    notifyListeners();
}

// An id that matches no photo under review changes nothing and tells nobody.
void EditIdentityController::_onPhotoRejected(const QString &reviewId) {
    for (PendingImage &pending : _pendingImages) {
        if (pending.uuid != reviewId) continue;
        pending.status = PhotoReviewStatus::rejected;
        notifyListeners();
        return;
    }
}

void EditIdentityController::setAge(std::optional<int> age) {
    _age = age;
    notifyListeners();
}

void EditIdentityController::setGhostMode(bool on) {
    _ghostMode = on;
    notifyListeners();
}

void EditIdentityController::setCustomColor(const std::optional<QString> &color) {
    _customColor = color;
    notifyListeners();
}

QCoro::Task<LocationShareOutcome> EditIdentityController::setShareLocation(bool on) {
    return _location.setShareLocation(on);
}

QCoro::Task<std::optional<Identity>> EditIdentityController::submit() {
    if (!isFormValid() || _submitting || !_ports.updateIdentity) co_return std::nullopt;
    const LifetimeToken lifetime = _lifetime.token();
    // Set before the wait, so a second call during the save gets none from the check at the top.
    _submitting = true;
    notifyListeners();
    Identity identity;
    identity.nickname = _nickname.trimmed();
    identity.gender = _gender;
    if (_age) identity.age = *_age;
    identity.zemis = _zemis;
    identity.shareLocation = _location.shareLocation();
    identity.ghostMode = _ghostMode;
    identity.duration = QString();
    identity.customColor = _customColor;
    // Coordinates only when sharing was switched on during this edit.
    std::optional<Coordinates> location;
    if (_location.shareLocation() && _location.latitude() && _location.longitude())
        location = Coordinates{*_location.latitude(), *_location.longitude()};
    QStringList order;
    QStringList files;
    // The order list has one entry per photo, and each placeholder stands for the next file in
    // turn. Stored a, picked p, stored b gives the order a, placeholder, b and the files p, so
    // both lists must be filled in the same pass.
    for (const ui::GalleryPhoto &photo : _images) {
        if (photo.kind == ui::GalleryPhoto::Kind::stored) {
            order.append(photo.location);
        } else {
            order.append(QString::fromLatin1(IdentityService::kNewPhotoPlaceholder));
            files.append(photo.location);
        }
    }
    std::optional<Identity> saved;
    try {
        saved = co_await _ports.updateIdentity(identity, order, files, location);
    } catch (...) {
        // The flag is cleared before the failure goes on to the caller, otherwise no later save
        // would pass the first check.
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
    // The result lives in the coroutine's own frame, so it reaches the caller even if the
    // controller is gone.
    co_return saved;
}

} // namespace cv::identity
