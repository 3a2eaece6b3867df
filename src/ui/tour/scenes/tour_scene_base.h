#pragma once
// What the tour's scenes share: each lies over its parent (filling it and
// following its resizes), waits for frames laid out before it measures
// anchors, ends through one callback at most once, and handles input the
// way its kind of scene needs.

#include <QPointF>
#include <QWidget>
#include <functional>

#include "ui/runtime/frame_scheduler.h"
#include "ui/tour/mascot/mascot.h"

namespace cv::ui {

// The mascot of a scene: not interactive, looking where the scene says.
MascotParams sceneMascotParams(const QColor &color, double size, MascotState state);

enum class SceneInput {
    // Plain widget behaviour: the scene handles input itself, if at all.
    own,
    // Left clicks are taken and end in sceneTapped(); keys and the wheel are not.
    taps,
    // Taps as above, and every other click, key and scroll is swallowed with
    // focus kept on the scene, so the screen beneath waits.
    all,
};

class TourSceneBase : public QWidget {
    Q_OBJECT
public:
    explicit TourSceneBase(QWidget *parent, SceneInput input = SceneInput::own);
    ~TourSceneBase() override;

    bool finished() const { return _finished; }

protected:
    // Runs `callback` once after the next frame, while the scene is on
    // screen; a newer request replaces a pending one.
    void afterNextFrame(std::function<void()> callback);
    // Called after the scene took its parent's new size.
    virtual void sceneResized() {}
    // A left click pressed and released on the scene itself, at the press.
    virtual void sceneTapped(QPointF) {}
    // Sets the finished flag and calls `callback` the first time only. Taken
    // by value: the owner may delete the scene (and its members) from it.
    void finishOnce(std::function<void()> callback);
    // For destructors: no parent resize may reach members already gone.
    void stopFollowingParent();

    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void _fillParent();
    bool _swallowsAll() const { return _input == SceneInput::all; }

    SceneInput _input;
    Ticker _frameWait;
    std::function<void()> _afterFrame;
    bool _finished = false;
    bool _pressed = false;
    QPointF _pressPos;
};

} // namespace cv::ui
