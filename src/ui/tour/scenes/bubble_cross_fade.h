#pragma once
// A scene's speech bubble and the one it replaces: the old bubble fades out
// while the new one fades in, and is deleted once the fade ends.

#include <QPointer>

#include "ui/runtime/animation_controller.h"
#include "ui/tour/scenes/mascot_bubble.h"

namespace cv::ui {

class BubbleCrossFade {
public:
    BubbleCrossFade(qint64 durationMs, QObject *owner);
    ~BubbleCrossFade();
    BubbleCrossFade(const BubbleCrossFade &) = delete;
    BubbleCrossFade &operator=(const BubbleCrossFade &) = delete;

    // Makes `next` (null: none) the shown bubble. The shown one fades out as
    // `next` fades in; with no bubble shown yet, `next` appears at once
    // unless `fadeInFirst`.
    void replace(MascotBubble *next, bool fadeInFirst = false);
    MascotBubble *current() const { return _current; }
    MascotBubble *leaving() const { return _leaving; }

private:
    void _apply(double value);

    AnimationController _fade;
    QPointer<MascotBubble> _current;
    QPointer<MascotBubble> _leaving;
};

} // namespace cv::ui
