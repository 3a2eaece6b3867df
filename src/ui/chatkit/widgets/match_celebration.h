#pragma once
// The match celebration: an overlay that plays once over a chat screen when
// both users have liked each other. Light converges on the partner's orbit
// (the ring around the picture) and locks onto it while "ZEMIED" rises below
// it, or onto the orbit itself where the screen's text lies below.
// It takes no pointer input; the screen owns the animation (or lets `play`
// run one) and removes the overlay.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "ui/chatkit/widgets/match_celebration_painters.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/painter_view.h"

namespace cv::ui {

class StyledText;

class MatchCelebration : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kChatDurationMs = 2200;

    // `animation` runs 0 → 1 once; `target` is the orbit's widget (its
    // centre is the orbit's) and `orbitRadius` its radius in pixels.
    MatchCelebration(AnimationController *animation, QColor own, QColor partner, int variant = 1,
                     QWidget *target = nullptr, std::optional<double> orbitRadius = std::nullopt,
                     QWidget *parent = nullptr);

    // Covers `host`, plays once over `durationMs` and removes itself when done
    // (or dismissed). The overlay owns its animation.
    static MatchCelebration *play(QWidget *host, QColor own, QColor partner, int variant = 1, QWidget *target = nullptr,
                                  std::optional<double> orbitRadius = std::nullopt,
                                  qint64 durationMs = kChatDurationMs);

    // Widgets with text the label must not cover (the partner's details, the
    // messages): while one lies under its place below the orbit, the label
    // moves onto the orbit, or to the overlay's lower part.
    void setKeepClear(QList<QWidget *> readable);

    // Stops at once and removes the overlay (finished is emitted).
    void dismiss();
    double progress() const;
    double opacity() const;
    std::optional<CelebrationOrbit> orbit() const { return _orbit; }
    const MatchCelebrationPainter &painterParams() const { return _painting->params(); }
    // Where "ZEMIED" sits and how far it has risen (in overlay coordinates).
    QRect labelRect() const;
    double titleOpacity() const;
    double subtitleOpacity() const;

signals:
    void finished();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _tick();
    void _scheduleResolve();
    void _resolveOrbit();
    void _placeLabel();
    bool _coversReadable(const QRect &label) const;

    QPointer<AnimationController> _animation;
    QColor _own, _partner;
    int _variant;
    QPointer<QWidget> _target;
    std::optional<double> _orbitRadius;
    std::optional<CelebrationOrbit> _orbit;
    QList<QPointer<QWidget>> _keepClear;
    PainterView<MatchCelebrationPainter> *_painting;
    QWidget *_label;
    StyledText *_title;
    StyledText *_subtitle;
    bool _resolveQueued = false;
    bool _finished = false;
};

} // namespace cv::ui
