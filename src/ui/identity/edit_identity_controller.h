#pragma once
// The editable copy of the current identity while the edit page is open:
// nickname, photos (kept, newly picked and under review), zemis, age,
// colour, location sharing and ghost mode. Gender and duration are not
// edited: the gender is carried over, the duration not sent. One save sends
// everything in one request.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/identity/identity_service.h"
#include "data/services/live/live_signals.h"
#include "domain/models/identity.h"
#include "ui/identity/identity_page_elements.h"
#include "ui/identity/location_share.h"
#include "ui/kit/image_gallery_editor.h"
#include "ui/runtime/safe_controller.h"
#include "util/lifetime_guard.h"

namespace cv::identity {

// What the edit form needs of the services and the platform; tests give fakes.
struct EditIdentityPorts {
    // The platform's picker for several images, no larger than `maxPixels` either way.
    std::function<QCoro::Task<QStringList>(int maxPixels)> pickImages;
    // IdentityService::updateIdentity: raises ApiError or ApiUnavailable; none for another status.
    std::function<QCoro::Task<std::optional<Identity>>(Identity, QStringList imageOrder, QStringList newFiles,
                                                       std::optional<Coordinates>)>
        updateIdentity;
    // IdentityService::cancelPendingPhoto: true once the server withdrew it.
    std::function<QCoro::Task<bool>(QString reviewId)> cancelPendingPhoto;
    // Review ids of photos moderation rejected.
    QPointer<TextBroadcast> rejectedPhotos;
    std::shared_ptr<LocationSource> location;

    static EditIdentityPorts fromService(std::shared_ptr<IdentityService> service,
                                         std::function<QCoro::Task<QStringList>(int)> pickImages,
                                         std::shared_ptr<LocationSource> location, TextBroadcast *rejectedPhotos);
};

class EditIdentityController : public QObject, public chat::SafeController, public IdentityNameForm {
    Q_OBJECT
public:
    static constexpr int kMaxImages = 8;
    static constexpr int kPickerMaxPixels = 600;
    static constexpr int kMinNicknameLength = 4;
    static constexpr int kMaxNicknameLength = 16;
    static constexpr int kMaxZemis = 3;

    ~EditIdentityController() override;

    const QString &nickname() const override { return _nickname; }
    void setNickname(const QString &text) override;
    int trimmedNicknameLength() const override;
    std::optional<ui::GalleryPhoto> avatarPhoto() const override;

    // Kept photos (stored) and new ones (picked), in upload order.
    const QList<ui::GalleryPhoto> &images() const { return _images; }
    const QList<PendingImage> &pendingImages() const { return _pendingImages; }
    const QString &gender() const { return _gender; }
    std::optional<int> age() const { return _age; }
    const QList<ZemiType> &selectedZemis() const { return _zemis; }
    bool ghostMode() const { return _ghostMode; }
    bool isSubmitting() const { return _submitting; }
    bool settingsExpanded() const { return _settingsExpanded; }
    const std::optional<QString> &customColor() const { return _customColor; }
    bool shareLocation() const { return _location.shareLocation(); }
    std::optional<double> latitude() const { return _location.latitude(); }
    std::optional<double> longitude() const { return _location.longitude(); }

    // Nickname of 4 to 16 after trimming, a gender and a zemi; the age is optional.
    bool isFormValid() const;

    void toggleSettings();
    void toggleZemi(ZemiType zemi);
    QCoro::Task<void> pickImages() override;
    void removePhoto(int index);
    // `newIndex` counts positions before the photo is taken out.
    void reorderPhotos(int oldIndex, int newIndex);
    QCoro::Task<void> removePendingPhoto(PendingImage image);
    void setAge(std::optional<int> age);
    void setGhostMode(bool on);
    void setCustomColor(const std::optional<QString> &color);
    QCoro::Task<LocationShareOutcome> setShareLocation(bool on);

    // None at once when the form is not valid; otherwise the server's
    // identity, its failure passed on unchanged. Every edit stays either way.
    QCoro::Task<std::optional<Identity>> submit();

    // Stops listening for rejections; after this nobody is told of anything.
    void dispose() override;

signals:
    void nicknameChanged();

private:
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    EditIdentityController(Identity identity, EditIdentityPorts ports);
    void _onPhotoRejected(const QString &reviewId);

    EditIdentityPorts _ports;
    QMetaObject::Connection _rejectedPhotoSub;
    QString _nickname;
    QList<ui::GalleryPhoto> _images;
    QList<PendingImage> _pendingImages;
    QString _gender;
    std::optional<int> _age;
    QList<ZemiType> _zemis;
    bool _ghostMode = false;
    bool _submitting = false;
    bool _settingsExpanded = false;
    std::optional<QString> _customColor;
    LocationShare _location;
    LifetimeGuard _lifetime;
};

} // namespace cv::identity
