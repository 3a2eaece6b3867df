/*
 * Gives overlay scenes their shared behaviour: covering the parent, waiting for a frame, ending
 * once and taking input. An event filter on the parent keeps the scene at its size and on top. The
 * input mode set at construction decides in the handlers whether an event stops here or goes on to
 * QWidget. Frame waits share one ticker and one stored callback, so a single request can be
 * pending.
 */
#include "ui/tour/scenes/tour_scene_base.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace cv::ui {

MascotParams sceneMascotParams(const QColor &color, double size, MascotState state) {
    MascotParams params;
    params.state = state;
    params.color = color;
    params.size = size;
    params.interactive = false;
    return params;
}

TourSceneBase::TourSceneBase(QWidget *parent, SceneInput input)
    : QWidget(parent), _input(input), _frameWait([this](double) {
          // Stopped before the callback runs: stopping afterwards would cancel a new request made
          // from inside it.
          _frameWait.stop();
          // Moved out first: the callback may ask for the next frame again.
          auto callback = std::move(_afterFrame);
          // A moved-from std::function is left in an unspecified state, so it is emptied outright.
          _afterFrame = nullptr;
          if (callback) callback();
      }) {
    setAttribute(Qt::WA_TranslucentBackground);
    if (_swallowsAll()) setFocusPolicy(Qt::StrongFocus);
    if (parent) {
        parent->installEventFilter(this);
        // During this constructor sceneResized() resolves to the empty base version, so a derived
        // scene has to do its first layout itself.
        _fillParent();
    }
}

TourSceneBase::~TourSceneBase() { _frameWait.stop(); }

void TourSceneBase::afterNextFrame(std::function<void()> callback) {
    _afterFrame = std::move(callback);
    _frameWait.start(this);
}

void TourSceneBase::finishOnce(std::function<void()> callback) {
    if (_finished) return;
    // Set before the call, so a callback that leads back here does nothing, and no member is
    // touched after it.
    _finished = true;
    if (callback) callback();
}

void TourSceneBase::stopFollowingParent() {
    if (parentWidget()) parentWidget()->removeEventFilter(this);
}

bool TourSceneBase::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) _fillParent();
    return QWidget::eventFilter(watched, event);
}

void TourSceneBase::_fillParent() {
    if (!parentWidget()) return;
    if (geometry() != parentWidget()->rect()) {
        setGeometry(parentWidget()->rect());
        sceneResized();
    }
    raise();
}

// ---- input ----

void TourSceneBase::mousePressEvent(QMouseEvent *event) {
    if (_input == SceneInput::own) return QWidget::mousePressEvent(event);
    // Accepted before the button is checked, so a right click also stops here, though only the
    // left one can become a tap.
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    _pressed = true;
    _pressPos = event->position();
}

void TourSceneBase::mouseReleaseEvent(QMouseEvent *event) {
    if (_input == SceneInput::own) return QWidget::mouseReleaseEvent(event);
    event->accept();
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    sceneTapped(_pressPos);
}

void TourSceneBase::mouseDoubleClickEvent(QMouseEvent *event) {
    // Qt sends a double-click in place of the second press. Swallowed here, it leaves _pressed
    // false and the second release makes no tap; in `taps` mode QWidget's handler forwards it to
    // mousePressEvent(), so the second click counts.
    if (_swallowsAll()) return event->accept();
    QWidget::mouseDoubleClickEvent(event);
}

void TourSceneBase::wheelEvent(QWheelEvent *event) {
    if (_swallowsAll()) return event->accept();
    QWidget::wheelEvent(event);
}

void TourSceneBase::keyPressEvent(QKeyEvent *event) {
    if (_swallowsAll()) return event->accept();
    QWidget::keyPressEvent(event);
}

void TourSceneBase::keyReleaseEvent(QKeyEvent *event) {
    if (_swallowsAll()) return event->accept();
    QWidget::keyReleaseEvent(event);
}

void TourSceneBase::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_swallowsAll()) setFocus(Qt::OtherFocusReason);
}

// Focus stays on a scene that takes all input, so keys never reach the
// screen beneath.
bool TourSceneBase::focusNextPrevChild(bool next) {
    if (_swallowsAll()) return true;
    return QWidget::focusNextPrevChild(next);
}

} // namespace cv::ui
