#pragma once
// The state of the identity creation form while the user fills it in: what
// may be submitted, and the one request that creates the identity. Free of
// widgets; the screen shows it and writes the user's choices back.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/identity/identity_service.h"
#include "domain/models/identity.h"
#include "ui/identity/identity_page_elements.h"
#include "ui/identity/location_share.h"
#include "ui/runtime/safe_controller.h"
#include "util/lifetime_guard.h"

namespace cv::identity {

// What the form needs of the services and the platform; tests give fakes.
struct IdentityFormPorts {
    // The platform's picker for several images at once, asked for images no
    // larger than `maxPixels` either way; the files chosen, in order.
    std::function<QCoro::Task<QStringList>(int maxPixels)> pickImages;
    // IdentityService::createIdentity.
    std::function<QCoro::Task<std::optional<Identity>>(Identity, QStringList, std::optional<Coordinates>)>
        createIdentity;
    // IdentityService::getIdentity: none without an identity; raises on failure.
    std::function<QCoro::Task<std::optional<Identity>>()> getIdentity;
    std::shared_ptr<LocationSource> location;

    // The ports of the registered identity service and the given picker and source.
    static IdentityFormPorts fromService(std::shared_ptr<IdentityService> service,
                                         std::function<QCoro::Task<QStringList>(int)> pickImages,
                                         std::shared_ptr<LocationSource> location);
};

class IdentityController : public QObject, public chat::SafeController, public IdentityNameForm {
    Q_OBJECT
public:
    static constexpr int kMaxImages = 8;
    static constexpr int kPickerMaxPixels = 600;
    static constexpr int kMinNicknameLength = 4;
    static constexpr int kMaxNicknameLength = 16;
    static constexpr int kMaxZemis = 3;
    static constexpr int kMinAge = 18;
    static constexpr int kMaxAge = 99;
    static constexpr const char *kOneNight = "ONE_NIGHT";
    static constexpr const char *kLifetime = "LIFETIME";

    ~IdentityController() override;

    // Nickname as typed (not trimmed); the text field writes it.
    const QString &nickname() const override { return _nickname; }
    void setNickname(const QString &text) override;
    // UTF-16 code units of the trimmed nickname.
    int trimmedNicknameLength() const override;
    std::optional<ui::GalleryPhoto> avatarPhoto() const override;

    const QStringList &images() const { return _images; }
    const QString &gender() const { return _gender; }
    std::optional<int> age() const { return _age; }
    // In selection order.
    const QList<ZemiType> &selectedZemis() const { return _zemis; }
    const QString &duration() const { return _duration; }
    bool ghostMode() const { return _ghostMode; }
    bool isSubmitting() const { return _submitting; }
    bool settingsExpanded() const { return _settingsExpanded; }
    const std::optional<QString> &customColor() const { return _customColor; }
    bool shareLocation() const { return _location.shareLocation(); }
    std::optional<double> latitude() const { return _location.latitude(); }
    std::optional<double> longitude() const { return _location.longitude(); }
    LocationSource *locationSource() const { return _location.source(); }

    bool isFormValid() const;

    void setGender(const QString &code);
    void toggleZemi(ZemiType zemi);
    QCoro::Task<void> pickImages() override;
    void removeImage(int index);
    // `newIndex` counts positions before the photo is taken out.
    void reorderImages(int oldIndex, int newIndex);
    void toggleSettings();
    void setAge(std::optional<int> age);
    void setDuration(const QString &duration);
    void setGhostMode(bool on);
    void setCustomColor(const std::optional<QString> &color);
    QCoro::Task<LocationShareOutcome> setShareLocation(bool on);

    // The existing identity as the service reads it; its failure passes on.
    QCoro::Task<std::optional<Identity>> fetchExistingIdentity();
    // None at once when the form is not valid; otherwise the service's answer,
    // its failure passed on unchanged.
    QCoro::Task<std::optional<Identity>> submit();
    // The identity `submit` sends for the form as it stands.
    Identity buildIdentity() const;

    // Listeners hear of every field but the nickname; after dispose nobody
    // is told of anything.
    void dispose() override;

signals:
    // The nickname text changed (typing alone).
    void nicknameChanged();

private:
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    explicit IdentityController(IdentityFormPorts ports);

    IdentityFormPorts _ports;
    QString _nickname;
    QStringList _images;
    QString _gender;
    std::optional<int> _age;
    QList<ZemiType> _zemis;
    QString _duration = QString::fromLatin1(kLifetime);
    bool _ghostMode = false;
    bool _submitting = false;
    bool _settingsExpanded = false;
    std::optional<QString> _customColor;
    LocationShare _location;
    LifetimeGuard _lifetime;
};

} // namespace cv::identity
