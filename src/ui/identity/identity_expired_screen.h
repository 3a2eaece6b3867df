#pragma once
// The page of "/identity-expired": a temporary identity's time ran out. Its
// orbit dissolves for 4200 ms while the identity is deleted in the
// background, then the onboarding replaces the whole stack. The page has no
// way back.

#include <QWidget>
#include <memory>

#include "ui/identity/identity_end_painters.h"
#include "ui/identity/identity_expired_controller.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/painter_view.h"

namespace cv::ui {
class AtmosphereBackground;
}

namespace cv::identity {

class IdentityExpiredScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kOrbitMs = 8000;
    static constexpr qint64 kPulseMs = 2000;
    static constexpr qint64 kDissolveMs = 4200;
    static constexpr const char *kTitle = "YOUR NIGHT HAS ENDED.";
    static constexpr const char *kSubtitle = "IDENTITY DISSOLVED.";

    IdentityExpiredScreen(QColor accentColor, IdentityEndPorts ports, QWidget *parent = nullptr);
    ~IdentityExpiredScreen() override;

    IdentityExpiredController *controller() const { return _controller.get(); }
    QColor accentColor() const { return _accent; }
    double dissolve() const { return _dissolveController.value(); }
    // Opacities of the night icon and the two texts at dissolve `t`.
    static double iconOpacity(double t);
    static double titleOpacity(double t);
    static double subtitleOpacity(double t);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QColor _accent;
    std::shared_ptr<IdentityExpiredController> _controller;
    ui::AnimationController _orbitController{kOrbitMs, this};
    ui::AnimationController _pulseController{kPulseMs, this};
    ui::AnimationController _dissolveController{kDissolveMs, this};
    ui::AtmosphereBackground *_background = nullptr;
    ui::PainterView<OrbitDissolvePainter> *_orbit = nullptr;
    QWidget *_body = nullptr;
};

} // namespace cv::identity
