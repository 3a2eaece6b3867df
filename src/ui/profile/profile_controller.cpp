/*
 * Holds the editable copy of the profile and moves it between the ports and the page. `load()`
 * fills it from the stored profile or, without one, from the current identity; the editing methods
 * change it and notify listeners, and `save()` sends it back. Each coroutine takes a lifetime
 * token before its first await and checks it before touching members again, because the controller
 * may end while it waits.
 */
#include "ui/profile/profile_controller.h"

#include <QFile>
#include <algorithm>

#include "data/services/api/api_error.h"
#include "data/services/core/logger.h"
#include "util/async.h"

namespace cv::profile {

ProfileController::ProfileController(ProfilePorts ports) : _ports(std::move(ports)) {}

// Covers a controller destroyed without dispose(); after dispose() the list is empty and nothing
// happens.
ProfileController::~ProfileController() { _removePrefillFiles(); }

void ProfileController::start() { startDetached(load(), QStringLiteral("Load profile")); }

void ProfileController::dispose() {
    _removePrefillFiles();
    SafeController::dispose();
}

void ProfileController::_removePrefillFiles() {
    for (const QString &path : std::as_const(_prefillFiles))
        QFile::remove(path);
    _prefillFiles.clear();
}

QCoro::Task<void> ProfileController::load() {
    if (_loading || !_ports.load) co_return;
    const LifetimeToken token = lifetimeToken();
    // The copy lives in the coroutine frame, so the callables outlast the controller if it ends
    // during an await.
    const ProfilePorts ports = _ports;
    _loading = true;
    _phase = Phase::loading;
    notifyListeners();
    const ProfileLoad loaded = co_await ports.load();
    if (!stillLive(token)) co_return;
    if (loaded.status == ProfileLoad::Status::failed) {
        // Cleared so that a retry passes the guard at the top. The fields keep their values, and
        // the failed phase makes canSave() false.
        _loading = false;
        _phase = Phase::failed;
        notifyListeners();
        co_return;
    }
    if (loaded.profile) {
        _name = loaded.profile->name.left(kMaxNameLength);
        _age = loaded.profile->age ? std::optional<int>(static_cast<int>(*loaded.profile->age)) : std::nullopt;
        _photos.clear();
        for (const QString &url : loaded.profile->imageUrls)
            _photos.append(ui::GalleryPhoto::stored(url));
        _pending = loaded.profile->pendingImages;
    } else if (const std::optional<Identity> identity =
                   ports.currentIdentity ? ports.currentIdentity() : std::nullopt) {
        // No profile yet: start from the identity.
        _name = identity->nickname.left(kMaxNameLength);
        _age = identity->age ? std::optional<int>(static_cast<int>(*identity->age)) : std::nullopt;
        if (!identity->imageUrls.isEmpty() && ports.downloadPhoto) {
            const std::optional<QString> file = co_await ports.downloadPhoto(identity->imageUrls.first());
            if (!stillLive(token)) {
                // The list of files to remove is no longer available to this call, so the late
                // download is deleted here or it would stay on disk.
                if (file) QFile::remove(*file);
                co_return;
            }
            if (file) {
                _prefillFiles.append(*file);
                // Marked as picked, not stored, so save() uploads it as a new file. If the
                // download fails, the form opens without a photo.
                _photos = {ui::GalleryPhoto::picked(*file)};
            }
        }
    }
    _loading = false;
    _phase = Phase::editing;
    notifyListeners();
}

void ProfileController::setName(const QString &name) {
    const QString cut = name.left(kMaxNameLength);
    if (cut == _name) return;
    _name = cut;
    notifyListeners();
}

void ProfileController::lowerAge() {
    // canLower() is false without an age, so the dereference below has a value.
    if (!canLower()) return;
    _age = *_age - 1;
    notifyListeners();
}

void ProfileController::raiseAge() {
    if (!canRaise()) return;
    // With no age the first step gives 18; later steps add one, so 98 becomes 99 and canRaise()
    // then refuses.
    _age = _age ? *_age + 1 : kMinAge;
    notifyListeners();
}

void ProfileController::setAge(int age) {
    if (age < kMinAge || age > kMaxAge || _age == age) return;
    _age = age;
    notifyListeners();
}

QCoro::Task<void> ProfileController::pickImages() {
    const int room = kMaxPhotos - static_cast<int>(_photos.size());
    if (room <= 0 || _picking || !_ports.pickImages) co_return;
    const LifetimeToken token = lifetimeToken();
    auto pick = _ports.pickImages;
    _picking = true;
    const QStringList files = co_await pick();
    if (!stillLive(token)) co_return;
    _picking = false;
    // Counted again because the photos may have changed while the picker was open. With 2 photos
    // and 3 files, space is 2 and the third file is dropped.
    const int space = kMaxPhotos - static_cast<int>(_photos.size());
    for (int i = 0; i < std::min(space, static_cast<int>(files.size())); ++i)
        _photos.append(ui::GalleryPhoto::picked(files[i]));
    notifyListeners();
}

void ProfileController::removePhoto(int index) {
    if (index < 0 || index >= _photos.size()) return;
    _photos.removeAt(index);
    notifyListeners();
}

void ProfileController::reorderPhotos(int oldIndex, int newIndex) {
    // The requested place is counted with the photo still in the list, while move() takes the
    // index it ends at.
    const auto target = ui::ImageGalleryEditor::finalIndex(oldIndex, newIndex, static_cast<int>(_photos.size()));
    if (!target) return;
    _photos.move(oldIndex, *target);
    notifyListeners();
}

QCoro::Task<void> ProfileController::removePendingPhoto(PendingImage image) {
    if (image.uuid.isEmpty() || !_ports.cancelPendingPhoto) co_return;
    const LifetimeToken token = lifetimeToken();
    auto cancel = _ports.cancelPendingPhoto;
    const bool withdrawn = co_await cancel(image.uuid);
    // The photo stays listed unless the withdrawal is confirmed.
    if (!withdrawn || !stillLive(token)) co_return;
    _pending.erase(std::remove_if(_pending.begin(), _pending.end(),
                                  [&](const PendingImage &pending) { return pending.uuid == image.uuid; }),
                   _pending.end());
    notifyListeners();
}

// A rejected photo keeps its entry with a new status. An unknown id changes nothing and notifies
// nobody.
void ProfileController::onPhotoRejected(const QString &reviewId) {
    bool changed = false;
    for (PendingImage &pending : _pending) {
        if (pending.uuid != reviewId) continue;
        pending.status = PhotoReviewStatus::rejected;
        changed = true;
    }
    if (changed) notifyListeners();
}

QCoro::Task<ProfileController::SaveResult> ProfileController::save() {
    if (!isValid()) co_return SaveResult{std::nullopt, QStringLiteral("Name must be at least 2 characters.")};
    // An empty result tells the caller that no save was started, for instance because one is
    // already running.
    if (!canSave() || !_ports.save) co_return SaveResult{};
    const LifetimeToken token = lifetimeToken();
    auto saveProfile = _ports.save;
    // Stored A, picked B, stored C gives the order A, `__new__`, C and the files B, so the nth
    // marker stands for the nth file.
    QStringList order;
    QStringList files;
    for (const ui::GalleryPhoto &photo : std::as_const(_photos)) {
        if (photo.kind == ui::GalleryPhoto::Kind::stored) {
            order.append(photo.location);
        } else {
            order.append(kNewPhoto);
            files.append(photo.location);
        }
    }
    const std::optional<qint64> age = _age ? std::optional<qint64>(*_age) : std::nullopt;
    // Set before the await, so a second call meanwhile fails canSave().
    _saving = true;
    notifyListeners();
    SaveResult result;
    try {
        result.saved = co_await saveProfile(_name.trimmed(), age, order, files);
        if (!result.saved) result.error = QStringLiteral("Could not save profile. Please try again.");
    } catch (const ApiError &error) {
        result.error = error.message();
    } catch (...) {
        Logger::error(QStringLiteral("saveProfile failed"), currentExceptionText());
        result.error = QStringLiteral("Could not save profile. Please try again.");
    }
    // Only the members depend on the controller being live; the result goes back to the caller
    // either way.
    if (stillLive(token)) {
        _saving = false;
        notifyListeners();
    }
    co_return result;
}

} // namespace cv::profile
