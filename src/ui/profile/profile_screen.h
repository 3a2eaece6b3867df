#pragma once
// The page of "/profile": the real person behind the identities. The avatar
// in its orbit ring and the name, the photos and those under review, the
// age, and SAVE, which closes the page with the saved profile. A profile
// that could not be read shows an error with a retry instead of the form.

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/profile/profile_controller.h"
#include "ui/runtime/animation_controller.h"
#include "util/lifetime_guard.h"

class QLineEdit;

namespace cv::ui {
class FadeSwitcher;
class ImageGalleryEditor;
class PhotoSource;
class PhotoReviewSection;
class ToastController;
class ZemiToast;
} // namespace cv::ui

namespace cv::identity {
class IdentityAgeStepper;
class IdentityAvatarCircle;
class IdentitySubmitButton;
} // namespace cv::identity

namespace cv::profile {

struct ProfileScreenPorts {
    ProfilePorts controller;
    std::shared_ptr<ui::PhotoSource> photos;
    // Calls back with every rejected review id; answers the unsubscribe.
    std::function<std::function<void()>(std::function<void(QString)>)> subscribeRejections;
};

class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kToastMs = 3200;
    static constexpr qint64 kOrbitMs = 10'000;
    static constexpr qint64 kPulseMs = 600;
    static inline const QColor kDefaultAccent = QColor::fromRgba(0xFF7C4DFF);

    explicit ProfileScreen(ProfileScreenPorts ports, QWidget *parent = nullptr);
    ~ProfileScreen() override;

    ProfileController &controller() { return *_controller; }
    ui::ToastController &toast() { return *_toast; }
    const QColor &accentColor() const { return _accent; }
    QLineEdit *nameField() const { return _name; }
    identity::IdentitySubmitButton *saveButton() const { return _save; }
    QWidget *retryButton() const { return _retry; }
    QWidget *photosSection() const { return _photosSection; }
    QWidget *reviewSection() const { return _reviewSection; }
    ui::ImageGalleryEditor *gallery() const { return _gallery; }
    identity::IdentityAgeStepper *ageStepper() const { return _ageStepper; }
    QString shownState() const;

    void handleSubmit();

private:
    QWidget *_buildForm();
    QWidget *_buildError();
    void _sync();
    QCoro::Task<void> _runSave();

    std::shared_ptr<ProfileController> _controller;
    std::function<void()> _unsubscribe;
    QColor _accent;
    ui::AnimationController _orbit{kOrbitMs, this};
    ui::AnimationController _pulse{kPulseMs, this};
    ui::FadeSwitcher *_body;
    QWidget *_form = nullptr;
    QWidget *_error = nullptr;
    QWidget *_retry = nullptr;
    QWidget *_loading = nullptr;
    identity::IdentityAvatarCircle *_avatar = nullptr;
    QLineEdit *_name = nullptr;
    QWidget *_photosSection = nullptr;
    ui::ImageGalleryEditor *_gallery = nullptr;
    QWidget *_reviewSection = nullptr;
    ui::PhotoReviewSection *_review = nullptr;
    identity::IdentityAgeStepper *_ageStepper = nullptr;
    QWidget *_saveBar;
    identity::IdentitySubmitButton *_save;
    ui::ToastController *_toast;
    ui::ZemiToast *_toastHost;
    std::shared_ptr<ui::PhotoSource> _photos;
    LifetimeGuard _lifetime;
};

} // namespace cv::profile
