#pragma once
// The page of "/login" (and the start decision's choice without a stored
// token): the logo, the time-of-day welcome, "CONTINUE WITH GOOGLE" (the
// orbital loader while signing in), the legal footer and the error toast.

#include <QWidget>
#include <functional>
#include <memory>

#include "ui/auth/login_controller.h"
#include "ui/auth/shell_widgets.h"
#include "ui/runtime/animation_controller.h"

namespace cv::ui {

class AtmosphereBackground;
class FadeSwitcher;
class TimeOfDayBuilder;
class ToastController;
class ZemiToast;

// Which legal page a footer link asks for.
enum class LegalPage { terms, privacy };

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kToastMs = 3500;
    static constexpr qint64 kLoaderMs = 3000;

    LoginScreen(ShellServices services, std::function<void(LegalPage)> openLegal = {}, QWidget *parent = nullptr);
    ~LoginScreen() override;

    LoginController &controller() { return *_controller; }
    ToastController &toast() { return *_toast; }
    GradientButton *googleButton() const { return _button; }
    QWidget *loader() const { return _loaderBox; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _placeToast();
    void _onControllerChanged();
    void _applyPalette();

    std::shared_ptr<LoginController> _controller;
    std::function<void(LegalPage)> _openLegal;
    AtmosphereBackground *_background;
    TimeOfDayBuilder *_palette;
    FadeSwitcher *_welcome;
    GradientButton *_button;
    QWidget *_loaderBox;
    OrbitalLoaderView *_loader;
    AnimationController _loaderClock{kLoaderMs, this};
    ToastController *_toast;
    ZemiToast *_toastHost;
};

// The Google "G" drawn at `size`, for the sign-in button.
QPixmap googleLogo(int size);

} // namespace cv::ui
