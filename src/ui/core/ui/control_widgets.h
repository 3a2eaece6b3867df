#pragma once
// Three small animated controls of the orbit motif: the roulette button, the
// like flame and the zemi spinner. Controls whose glow reaches beyond their
// box reserve a margin for it around the box (see glowMargin()).

#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/core/ui/painters/control_painters.h"
#include "ui/runtime/animated_value.h"
#include "ui/runtime/animation_controller.h"

namespace cv::ui {

class RouletteFab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kArea = 62;
    explicit RouletteFab(const QColor &color, std::function<void()> onTap = nullptr, QWidget *parent = nullptr);
    int glowMargin() const { return _margin; }
    double progress() const { return _orbit.value(); }
    // Draws the 62 × 62 area (without the glow margin) onto `canvas`.
    void paintArea(Canvas &canvas) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor _color;
    std::function<void()> _onTap;
    AnimationController _orbit;
    int _margin;
};

class ZemiFlameButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kArea = 44;
    static constexpr qint64 kLevelMs = 650;
    ZemiFlameButton(std::optional<QColor> color, double level, bool matched, std::function<void()> onTap = nullptr,
                    QWidget *parent = nullptr);

    // The host's like state; a new level animates from the level shown.
    void setState(std::optional<QColor> color, double level, bool matched, std::function<void()> onTap);
    double shownLevel() const { return _level.value(); }
    SignalArcPainter signalParams() const;
    FlameLook look() const;
    int glowMargin() const { return _margin; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<QColor> _color;
    bool _matched;
    std::function<void()> _onTap;
    AnimatedValue _level;
    AnimationController _idle;
    AnimationController _orbit;
    int _margin;
};

class ZemiSpinner : public QWidget {
    Q_OBJECT
public:
    ZemiSpinner(const QColor &color, double size, const QString &caption = {}, QWidget *parent = nullptr);
    QString shownCaption() const;

private:
    class Square;
    QLabel *_caption = nullptr;
};

} // namespace cv::ui
