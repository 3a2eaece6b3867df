#pragma once
// The pointer: rings one control and parks the mascot beside it, looking at
// it, while the screen beneath stays usable. Only "SKIP" and, when
// interactive, the mascot take input; the ring and a shy mascot let every
// click, key and scroll through. It follows its target every frame, so
// scrolling, layout changes and a new target make the mascot glide along.

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/runtime/animation_controller.h"
#include "ui/tour/mascot/mascot.h"
#include "ui/tour/scenes/after_frame.h"
#include "ui/tour/scenes/anchor_key.h"
#include "ui/tour/scenes/mascot_bubble.h"
#include "ui/tour/scenes/mascot_pointer_layout.h"
#include "ui/tour/scenes/mascot_skip_button.h"
#include "ui/tour/scenes/play_emotion.h"

namespace cv::ui {

class PointerRingLayer;

class MascotPointer : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMotionMs = 1800;
    static constexpr qint64 kEmergeMs = 900;
    static constexpr qint64 kPlayEmotionMs = 1500;

    MascotPointer(AnchorKey targetKey, QColor color, MascotState state, std::function<void()> onSkip, bool interactive,
                  AnchorKey emergeFromKey, QWidget *parent = nullptr);
    ~MascotPointer() override;

    // A new target (the mascot glides there), mood or colour.
    void setTarget(AnchorKey targetKey);
    void setState(MascotState state);
    void setColor(QColor color);

    // What the last frame showed (tests and the gallery).
    std::optional<QRectF> targetRect() const { return _targetRect; }
    std::optional<QPointF> smoothedPosition() const { return _smoothed; }
    std::optional<MascotPointerLayout> layoutNow() const { return _layout; }
    double emergeValue() const { return _emerge.value(); }
    std::optional<MascotState> playEmotion() const { return _emotion.state(); }
    Mascot *mascot() const { return _mascot; }
    MascotSkipButton *skipButton() const { return _skip; }
    bool ringShown() const;

    void playFling();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _frame();
    void _skipTapped();
    void _updateMask();

    AnchorKey _targetKey;
    QColor _color;
    MascotState _state;
    std::function<void()> _onSkip;
    bool _interactive;
    AnchorKey _emergeFromKey;

    std::optional<QRectF> _targetRect;
    std::optional<MascotPointerLayout> _layout;
    std::optional<QPointF> _smoothed;
    std::optional<QSize> _lastSize;
    bool _skipped = false;

    AnimationController _motion;
    AnimationController _emerge;
    AfterFrame _startEmerge;
    // The ring, and the mascot when it takes no input, lie in a layer of
    // their own that lets every event through to the screen.
    QPointer<PointerRingLayer> _ringLayer;
    QPointer<Mascot> _mascot;
    QPointer<MascotSkipButton> _skip;
    PlayEmotion _emotion;
};

} // namespace cv::ui
