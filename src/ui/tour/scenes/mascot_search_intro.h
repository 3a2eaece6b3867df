#pragma once
// The identity tour's opening: the mascot flies in from the right edge to
// rest above a control, the screen dims, and it says two lines, each moving
// on by itself or by a tap. "SKIP" or the end of the last line calls
// `onDone`, once. While it shows it takes all input.

#include <QColor>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "ui/runtime/animation_controller.h"
#include "ui/tour/mascot/mascot.h"
#include "ui/tour/scenes/anchor_key.h"
#include "ui/tour/scenes/bubble_cross_fade.h"
#include "ui/tour/scenes/mascot_bubble.h"
#include "ui/tour/scenes/mascot_skip_button.h"
#include "ui/tour/scenes/tour_scene_base.h"
#include "util/clock.h"

namespace cv::ui {

struct SearchIntroBeat {
    QString text;
    MascotState mood = MascotState::talking;
    qint64 durationMs = 0;
    bool bob = true;
};

// The two lines the intro says, in order.
const std::vector<SearchIntroBeat> &searchIntroBeats();

// Where the flying mascot's top-left corner and gaze are at fly-in value `v`
// (0..1) for a resting centre `rest` on a screen `width` wide.
struct SearchIntroFlight {
    QPointF topLeft;
    QPointF gaze;
};
SearchIntroFlight searchIntroFlight(double v, QPointF rest, double width);

class MascotSearchIntro : public TourSceneBase {
    Q_OBJECT
public:
    static constexpr qint64 kIdleMs = 1800;
    static constexpr qint64 kFlyInMs = 1000;
    static constexpr qint64 kBubbleFadeMs = 300;

    MascotSearchIntro(QColor color, AnchorKey restKey, std::function<void()> onDone, QWidget *parent = nullptr);
    ~MascotSearchIntro() override;

    int beatIndex() const { return _beat; }
    double flyInValue() const { return _flyIn.value(); }
    // The resting centre as last laid out.
    QPointF restPoint() const { return _rest; }
    Mascot *mascot() const { return _mascot; }
    MascotBubble *bubble() const { return _bubbles.current(); }
    MascotSkipButton *skipButton() const { return _skip; }

    // Next line now, or the end after the last one (a tap does this).
    void advance();
    void finish();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void sceneTapped(QPointF) override { advance(); }

private:
    void _scheduleBeat();
    void _showBubble();
    void _frame();

    QColor _color;
    AnchorKey _restKey;
    std::function<void()> _onDone;
    int _beat = 0;
    TimerId _beatTimer = 0;
    QPointF _rest;

    AnimationController _idle;
    AnimationController _flyIn;
    QPointer<Mascot> _mascot;
    BubbleCrossFade _bubbles;
    int _bubbleBeat = -1;
    QPointer<MascotSkipButton> _skip;
};

} // namespace cv::ui
