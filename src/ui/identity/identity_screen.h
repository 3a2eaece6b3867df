#pragma once
// The page at "/identity": the user builds an identity (photos, nickname,
// zemis, gender, age, duration, colour, location, ghost mode) and creates
// it. The page takes the colour of the identity being built and fades to
// each new one. On success it plays a 900 ms implosion and enters the
// dashboard; on failure it explains with a toast and keeps the form.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "ui/identity/identity_form_controller.h"
#include "ui/identity/identity_painters.h"
#include "ui/identity/identity_submit.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/painter_view.h"
#include "util/lifetime_guard.h"

class QScrollArea;

namespace cv::ui {
class GenderSelector;
class ImageGalleryEditor;
class PhotoSource;
class ProColorPicker;
class SectionLabel;
class ToastController;
class ZemiBackground;
class ZemiSelector;
class ZemiToast;
} // namespace cv::ui

namespace cv::tutorial {
class TutorialScope;
}

namespace cv::identity {

class IdentityAdvancedSettings;
class IdentityAgeStepper;
class IdentityAvatarNameField;
class IdentityDurationSelector;
class IdentitySubmitBar;
class IdentityTopNav;
class IdentityTutorialDirector;

struct IdentityScreenPorts {
    IdentityFormPorts form;
    // Loads the stored pictures of the photo strip (nullptr: picked files
    // are still read from disk).
    std::shared_ptr<ui::PhotoSource> photos;
    // Binds the chat list and the Safespace inbox to the new identity and
    // starts session repair; started, never awaited.
    std::function<void(const Identity &)> onArrival;
    // Replaces the whole navigation stack with the dashboard. Without it the
    // nearest navigator gets "/dashboard" with the identity.
    std::function<void(QWidget *from, const Identity &, const std::optional<QString> &notice)> enterDashboard;
    // Opens the terms (false) or the privacy policy (true) in the given colour.
    std::function<void(QWidget *from, bool privacy, const QColor &accent)> openLegal;
};

class IdentityScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kOrbitMs = 10'000;
    static constexpr qint64 kPulseMs = 600;
    static constexpr qint64 kTransitionMs = 900;
    static constexpr qint64 kColorMs = 1400;
    static constexpr qint64 kToastMs = 3200;
    static constexpr const char *kTitle = "CREATE IDENTITY";
    static constexpr int kColumnMaxWidth = 560;

    explicit IdentityScreen(IdentityScreenPorts ports, QWidget *parent = nullptr);
    ~IdentityScreen() override;

    IdentityController *controller() const { return _controller.get(); }
    // The colour of the identity as the form stands.
    QColor computedColor() const;
    // The colour shown now (fading towards computedColor()).
    QColor displayColor() const;
    bool isTransitioning() const { return _transitioning; }
    QString toastMessage() const;
    tutorial::TutorialScope *tutorialScope() const { return _scope; }
    // The tour's director while the identity part of the tour shows.
    IdentityTutorialDirector *tourDirector() const;
    IdentityAgeStepper *ageStepper() const { return _age; }
    IdentityAdvancedSettings *advancedSettings() const { return _settings; }
    IdentityDurationSelector *durationSelector() const { return _duration; }
    IdentitySubmitBar *submitBar() const { return _submitBar; }
    ui::ImageGalleryEditor *galleryEditor() const { return _gallery; }

    // The submit control's action (it is enabled only for a valid form).
    void handleSubmit();
    void showToast(const QString &message);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _buildForm(QWidget *column);
    void _onFormChanged();
    void _onUpdate();
    void _syncDisplayColor();
    void _applyColor();
    void _syncControls();
    void _dismissToast();
    QCoro::Task<void> _runSubmit();
    QCoro::Task<void> _runShareLocation(bool on);
    void _finishSubmit(const SubmitOutcome &outcome);
    void _enterDashboard(const Identity &identity, const std::optional<QString> &notice);
    void _layoutOverlays();

    IdentityScreenPorts _ports;
    std::shared_ptr<IdentityController> _controller;
    ui::AnimationController _orbitController{kOrbitMs, this};
    ui::AnimationController _submitPulseController{kPulseMs, this};
    ui::AnimationController _transitionController{kTransitionMs, this};
    ui::AnimationController _colorController{kColorMs, this};
    QColor _fromColor;
    QColor _targetColor;
    bool _transitioning = false;
    std::optional<Identity> _arriving;
    std::optional<QString> _arrivingNotice;

    ui::ZemiBackground *_background = nullptr;
    tutorial::TutorialScope *_scope = nullptr;
    QScrollArea *_scroll = nullptr;
    IdentityTopNav *_topNav = nullptr;
    IdentityAvatarNameField *_avatar = nullptr;
    QWidget *_photosSection = nullptr;
    ui::ImageGalleryEditor *_gallery = nullptr;
    ui::SectionLabel *_zemiLabel = nullptr;
    ui::ZemiSelector *_zemis = nullptr;
    ui::GenderSelector *_gender = nullptr;
    IdentityAgeStepper *_age = nullptr;
    IdentityDurationSelector *_duration = nullptr;
    ui::ProColorPicker *_colorPicker = nullptr;
    IdentityAdvancedSettings *_settings = nullptr;
    IdentitySubmitBar *_submitBar = nullptr;
    ui::PainterView<IdentityOrbitImplosionPainter> *_implosion = nullptr;
    ui::ZemiToast *_toast = nullptr;
    ui::ToastController *_toasts = nullptr;
    LifetimeGuard _lifetime;
};

} // namespace cv::identity
