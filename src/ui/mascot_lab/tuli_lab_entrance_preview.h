#pragma once
// The preview of one entrance: a layer over the whole lab that takes every
// tap, with the entrance scene landing in a 220 × 220 box at its centre. The
// scene's end or a tap anywhere ends the preview, once. Its parent keeps it
// over its whole area.

#include <QColor>
#include <QWidget>
#include <functional>

#include "ui/tour/mascot/mascot_look.h"
#include "ui/tour/scenes/anchor_key.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

class MascotEntranceAnimation;

class TuliLabEntrancePreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTargetSide = 220;

    TuliLabEntrancePreview(MascotEntrance entrance, QColor color, std::function<void()> onEnd,
                           QWidget *parent = nullptr);
    ~TuliLabEntrancePreview() override;

    MascotEntrance entrance() const { return _entrance; }
    QWidget *target() const { return _target; }
    MascotEntranceAnimation *scene() const { return _scene; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _end();

    MascotEntrance _entrance;
    std::function<void()> _onEnd;
    QWidget *_target = nullptr;
    AnchorKey _targetKey;
    MascotEntranceAnimation *_scene = nullptr;
    LifetimeGuard _lifetime;
};

} // namespace cv::ui
