#pragma once
// The page on which users change their current identity. The dashboard
// pushes it with the identity and awaits it: a successful save closes it
// with the server's identity as its result; the back control closes it with
// none and saves nothing. Its colour follows the edits.

#include <QWidget>
#include <memory>

#include "ui/identity/edit_identity_controller.h"
#include "ui/runtime/animation_controller.h"
#include "util/lifetime_guard.h"

class QScrollArea;

namespace cv::ui {
class ImageGalleryEditor;
class PhotoReviewSection;
class PhotoSource;
class ProColorPicker;
class SectionLabel;
class ToastController;
class ZemiBackground;
class ZemiSelector;
class ZemiToast;
} // namespace cv::ui

namespace cv::identity {

class IdentityAdvancedSettings;
class IdentityAgeStepper;
class IdentityAvatarNameField;
class IdentitySubmitButton;

struct EditIdentityScreenPorts {
    EditIdentityPorts form;
    // Loads the stored photos (nullptr: only picked files show).
    std::shared_ptr<ui::PhotoSource> photos;
};

class EditIdentityScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kOrbitMs = 10'000;
    static constexpr qint64 kPulseMs = 600;
    static constexpr qint64 kColorMs = 700;
    static constexpr qint64 kToastMs = 3200;
    static constexpr int kColumnMaxWidth = 560;
    static constexpr const char *kTitle = "EDIT IDENTITY";
    static constexpr const char *kNameTooShortMessage = "Name must be at least 4 characters.";
    static constexpr const char *kCouldNotSaveMessage = "Could not save changes. Please try again.";

    EditIdentityScreen(Identity identity, EditIdentityScreenPorts ports, QWidget *parent = nullptr);
    ~EditIdentityScreen() override;

    EditIdentityController *controller() const { return _controller.get(); }
    // The accent for the form as it stands, and the one shown now (fading to it).
    QColor computedColor() const;
    QColor displayColor() const;
    QString toastMessage() const;
    IdentitySubmitButton *submitButton() const { return _submit; }
    IdentityAvatarNameField *avatarField() const { return _avatar; }
    QWidget *photosSection() const { return _photosSection; }
    ui::ImageGalleryEditor *galleryEditor() const { return _gallery; }
    QWidget *reviewSection() const { return _reviewSection; }

    // The save control's action.
    void handleSubmit();
    void showToast(const QString &message);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _buildForm(QWidget *column);
    void _onUpdate();
    void _syncDisplayColor();
    void _applyColor();
    void _syncControls();
    QCoro::Task<void> _runSubmit();
    QCoro::Task<void> _runShareLocation(bool on);

    EditIdentityScreenPorts _ports;
    std::shared_ptr<EditIdentityController> _controller;
    ui::AnimationController _orbitController{kOrbitMs, this};
    ui::AnimationController _submitPulseController{kPulseMs, this};
    ui::AnimationController _colorController{kColorMs, this};
    QColor _fromColor;
    QColor _targetColor;

    ui::ZemiBackground *_background = nullptr;
    QScrollArea *_scroll = nullptr;
    IdentityAvatarNameField *_avatar = nullptr;
    QWidget *_photosSection = nullptr;
    ui::ImageGalleryEditor *_gallery = nullptr;
    QWidget *_reviewSection = nullptr;
    ui::PhotoReviewSection *_review = nullptr;
    ui::SectionLabel *_zemiLabel = nullptr;
    ui::ZemiSelector *_zemis = nullptr;
    IdentityAgeStepper *_age = nullptr;
    ui::ProColorPicker *_colorPicker = nullptr;
    IdentityAdvancedSettings *_settings = nullptr;
    IdentitySubmitButton *_submit = nullptr;
    ui::ZemiToast *_toast = nullptr;
    ui::ToastController *_toasts = nullptr;
    LifetimeGuard _lifetime;
};

} // namespace cv::identity
