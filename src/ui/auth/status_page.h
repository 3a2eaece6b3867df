#pragma once
// The frame of the full-page status screens (server offline, banned,
// identity removed): a black page faded in over 900 ms, a pulsing glow disc
// of 460 behind a centred column kept 40 from the sides, an orbit clock of
// 7 s and a pulse running forth and back.

#include <QColor>
#include <QWidget>

#include "ui/auth/shell_widgets.h"
#include "ui/runtime/animation_controller.h"

class QVBoxLayout;
class QGraphicsOpacityEffect;

namespace cv::ui {

class StatusPage : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kOrbitMs = 7000;
    static constexpr qint64 kFadeMs = 900;
    static constexpr double kGlowDiameter = 460;

    struct Glow {
        QColor colour;
        double alphaBase = 0;
        double alphaPulse = 0;
    };
    StatusPage(Glow glow, qint64 pulseMs, QWidget *parent = nullptr);

    // The centred column the screen fills.
    QVBoxLayout *column() const { return _column; }
    AnimationController &orbitClock() { return _orbit; }
    AnimationController &pulseClock() { return _pulse; }
    double fadeValue() const { return _fade.value(); }

signals:
    // The orbit or the pulse moved.
    void frame();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _updateGlow();

    Glow _glow;
    AnimationController _orbit{kOrbitMs, this};
    AnimationController _pulse;
    AnimationController _fade{kFadeMs, this};
    GlowDiscView *_glowView;
    QWidget *_content;
    QVBoxLayout *_column;
    QGraphicsOpacityEffect *_fadeEffect = nullptr;
};

} // namespace cv::ui
