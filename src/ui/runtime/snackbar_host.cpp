/*
 * Shows queued widgets one at a time at the bottom of the parent and fades each one in. show()
 * starts a bar only when none is up; otherwise the bar waits until dismissCurrent(), called by the
 * timer or from outside, deletes the current one and lets _showNext() take over. The host hides
 * itself when the queue runs dry.
 */
#include "ui/runtime/snackbar_host.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>

namespace cv::ui {

SnackbarHost::SnackbarHost(QWidget *parent) : QWidget(parent), _fade(kFadeMs) {
    setObjectName(QStringLiteral("cvSnackbarHost"));
    hide();
    if (parent) parent->installEventFilter(this);
    connect(&_fade, &AnimationController::valueChanged, this, [this](double v) {
        if (!_current) return;
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(_current->graphicsEffect())) effect->setOpacity(v);
    });
}

SnackbarHost::~SnackbarHost() {
    // A timer id means something only to the clock that issued it, so it is cancelled only while
    // that clock is still the current instance.
    if (_timer && _timerClock == &Clock::instance()) Clock::instance().cancel(_timer);
}

SnackbarHost *SnackbarHost::of(const QWidget *widget) {
    if (!widget) return nullptr;
    return widget->window()->findChild<SnackbarHost *>(QStringLiteral("cvSnackbarHost"));
}

void SnackbarHost::show(QWidget *bar, std::optional<qint64> displayMs) {
    bar->setParent(this);
    bar->hide();
    _queue.push_back({bar, displayMs});
    if (!_current) _showNext();
}

void SnackbarHost::dismissCurrent() {
    if (_timer && _timerClock == &Clock::instance()) Clock::instance().cancel(_timer);
    _timer = 0;
    if (_current) _current->deleteLater();
    _current = nullptr;
    _showNext();
}

void SnackbarHost::_showNext() {
    // A waiting bar may have been deleted elsewhere; its QPointer is then null and the entry is
    // skipped.
    while (!_queue.empty() && !_queue.front().bar)
        _queue.pop_front();
    if (_queue.empty()) {
        hide();
        return;
    }
    Pending next = _queue.front();
    _queue.pop_front();
    _current = next.bar;
    _current->setGraphicsEffect(new QGraphicsOpacityEffect(_current));
    _current->show();
    _place();
    QWidget::show();
    raise();
    _fade.forward(0.0);
    if (next.displayMs) {
        _timerClock = &Clock::instance();
        _timer = Clock::instance().schedule(
            *next.displayMs,
            [this] {
                // This timer has already fired, so its id is dropped before dismissCurrent() would
                // cancel it.
                _timer = 0;
                dismissCurrent();
            },
            this);
    }
}

void SnackbarHost::_place() {
    if (!parentWidget() || !_current) return;
    const QRect area = parentWidget()->rect();
    const int width = area.width() - 2 * kMargin;
    const int height =
        _current->heightForWidth(width) > 0 ? _current->heightForWidth(width) : _current->sizeHint().height();
    // In a parent of 800 by 600, a bar 48 high gets width 768 and y = 600 - 16 - 48 = 536.
    setGeometry(kMargin, area.height() - kMargin - height, width, height);
    _current->setGeometry(0, 0, width, height);
}

bool SnackbarHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) _place();
    return QWidget::eventFilter(watched, event);
}

} // namespace cv::ui
