#pragma once
// The real-person profile behind the identities: a name, an age and up to
// four photos, with the photos still under review. A profile that could not
// be read is an error with a retry, never an empty form that a save would
// write over the stored one. A photo taken over from the identity waits in a
// private file that goes with the screen.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/profile/profile_service.h"
#include "domain/models/identity.h"
#include "ui/kit/image_gallery_editor.h"
#include "ui/runtime/safe_controller.h"

namespace cv::profile {

struct ProfilePorts {
    std::function<QCoro::Task<ProfileLoad>()> load;
    // Raises ApiError for an answer the server explains; none for any other failure.
    std::function<QCoro::Task<std::optional<Profile>>(QString name, std::optional<qint64> age, QStringList imageOrder,
                                                      QStringList newFiles)>
        save;
    std::function<QCoro::Task<bool>(QString reviewId)> cancelPendingPhoto;
    std::function<std::optional<Identity>()> currentIdentity;
    // The photo at the address in an owner-only private file; none when it
    // cannot be fetched.
    std::function<QCoro::Task<std::optional<QString>>(QString url)> downloadPhoto;
    // Image files the user chose; empty when cancelled.
    std::function<QCoro::Task<QStringList>()> pickImages;
};

class ProfileController : public chat::SafeController {
public:
    static constexpr int kMaxPhotos = 4;
    static constexpr int kMaxNameLength = 24;
    static constexpr int kMinAge = 18;
    static constexpr int kMaxAge = 99;
    static inline const QString kNewPhoto = QStringLiteral("__new__");

    enum class Phase { loading, failed, editing };
    struct SaveResult {
        std::optional<Profile> saved;
        // The message of a failed save; none for a save that was not started.
        std::optional<QString> error;
    };

    ~ProfileController() override;

    Phase phase() const { return _phase; }
    const QString &name() const { return _name; }
    std::optional<int> age() const { return _age; }
    const QList<ui::GalleryPhoto> &photos() const { return _photos; }
    const QList<PendingImage> &pendingImages() const { return _pending; }
    bool saving() const { return _saving; }
    bool isValid() const { return _name.trimmed().size() >= 2; }
    bool canSave() const { return _phase == Phase::editing && isValid() && !_saving; }
    bool canLower() const { return _age && *_age > kMinAge; }
    bool canRaise() const { return !_age || *_age < kMaxAge; }

    // Loads again after a failure (also the first load).
    QCoro::Task<void> load();
    void setName(const QString &name);
    void lowerAge();
    void raiseAge();
    // A typed age within 18 to 99.
    void setAge(int age);
    QCoro::Task<void> pickImages();
    void removePhoto(int index);
    // The reorderable list's rule: `newIndex` counts places before the photo
    // is taken out.
    void reorderPhotos(int oldIndex, int newIndex);
    QCoro::Task<void> removePendingPhoto(PendingImage image);
    void onPhotoRejected(const QString &reviewId);
    QCoro::Task<SaveResult> save();

    void dispose() override;

private:
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    explicit ProfileController(ProfilePorts ports);
    void start() override;
    void _removePrefillFiles();

    ProfilePorts _ports;
    Phase _phase = Phase::loading;
    bool _loading = false;
    QString _name;
    std::optional<int> _age;
    QList<ui::GalleryPhoto> _photos;
    QList<PendingImage> _pending;
    bool _saving = false;
    bool _picking = false;
    // Private copies of the identity's photo this screen made.
    QStringList _prefillFiles;
};

} // namespace cv::profile
