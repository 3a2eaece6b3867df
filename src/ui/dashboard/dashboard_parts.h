#pragma once
// The parts of the dashboard: the top bar with the countdown, the identity
// module with its orbit, the status badges and the actions.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "domain/models/identity.h"
#include "ui/dashboard/dashboard_orbit_painter.h"
#include "ui/runtime/ambient_animated_builder.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/painter_view.h"

namespace cv::ui {
class StyledText;
class ZemiImage;
} // namespace cv::ui

namespace cv::dashboard {

class DashboardController;

// A control drawn by a function, tapped as a whole.
class TapArea : public QWidget {
    Q_OBJECT
public:
    using Paint = std::function<void(QPainter &, const QRectF &)>;
    TapArea(Paint paint, QWidget *parent = nullptr);
    void setPaint(Paint paint);

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Paint _paint;
    QImage _drawn; // the paint as last drawn (null: due)
};

class DashboardTopBar : public QWidget {
    Q_OBJECT
public:
    DashboardTopBar(DashboardController *controller, QWidget *parent = nullptr);
    void setAccent(const QColor &accent);
    ui::StyledText *countdown() const { return _countdown; }
    TapArea *safeChip() const { return _safe; }
    TapArea *settingsButton() const { return _settings; }

private:
    QPointer<DashboardController> _controller;
    ui::StyledText *_countdown;
    TapArea *_safe;
    TapArea *_settings;
    QColor _accent;
};

class DashboardIdentityModule : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kOrbitMs = 12'000;
    // 30 repaints a second: the dot (radius 88) moves about 1.5 px a step.
    static constexpr qint64 kOrbitSteps = 360;
    explicit DashboardIdentityModule(QWidget *parent = nullptr);
    void setIdentity(const Identity &identity, const QColor &accent);
    ui::StyledText *nickname() const { return _nickname; }
    TapArea *editButton() const { return _edit; }
    bool showsPersonIcon() const;
    double orbitValue() const { return _orbitSteps.value(); }

signals:
    void editRequested();

private:
    QWidget *_square;
    ui::PainterView<DashboardOrbitPainter> *_ring;
    QWidget *_avatarFrame;
    ui::ZemiImage *_image = nullptr;
    TapArea *_edit;
    ui::StyledText *_nickname;
    QWidget *_chips;
    QColor _accent;
    QStringList _shownZemis;
    ui::AnimationController _orbit{kOrbitMs, this};
    ui::AmbientAnimatedBuilder _orbitSteps{&_orbit, kOrbitSteps, this};
};

class DashboardStatusBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kPulseMs = 2400;
    // 30 repaints a second while it breathes.
    static constexpr qint64 kPulseSteps = 72;
    DashboardStatusBadge(QString glyph, QString label, QWidget *parent = nullptr);
    void setState(bool active, const QColor &accent);
    bool isActive() const { return _active; }
    double pulse() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _glyph, _label;
    bool _active = false;
    bool _everSet = false;
    QColor _accent;
    ui::AnimationController _pulse{kPulseMs, this};
    ui::AmbientAnimatedBuilder _pulseSteps{&_pulse, kPulseSteps, this};
};

} // namespace cv::dashboard
