/*
 * Runs per-frame callbacks from one repeating clock timer, which is stopped when no callback is
 * awake. Ticker registers itself here and turns frame times into milliseconds since its start. An
 * entry that follows a widget also owns an event filter that wakes the scheduler on visibility
 * changes, because with the timer stopped no frame would notice them. A handle must be removed
 * before the objects its callback uses are destroyed; Ticker does this in its destructor.
 */
#include "ui/runtime/frame_scheduler.h"

#include <QEvent>
#include <vector>

namespace cv::ui {

// Wakes the scheduler when the followed widget or its window changes
// visibility; frames themselves re-check, so missing an event only costs one
// frame, never a stuck animation.
class FrameScheduler::VisibilityWatch : public QObject {
public:
    explicit VisibilityWatch(const QWidget *widget) : _widget(widget) { _watchWindow(); }
    ~VisibilityWatch() override {
        if (_widget) const_cast<QWidget *>(_widget.data())->removeEventFilter(this);
        if (_window) const_cast<QWidget *>(_window.data())->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::WindowStateChange:
            _watchWindow();
            FrameScheduler::instance().wake();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void _watchWindow() {
        if (!_widget) return;
        auto *widget = const_cast<QWidget *>(_widget.data());
        widget->removeEventFilter(this);
        widget->installEventFilter(this);
        // Minimising is reported to the top-level window, not to its children, so that window is
        // watched too. Reparenting can change it, hence the new lookup.
        QWidget *window = widget->window();
        if (window == _window || window == widget) return;
        if (_window) const_cast<QWidget *>(_window.data())->removeEventFilter(this);
        _window = window;
        window->installEventFilter(this);
    }

    QPointer<const QWidget> _widget;
    QPointer<const QWidget> _window;
};

FrameScheduler &FrameScheduler::instance() {
    static FrameScheduler scheduler;
    return scheduler;
}

bool FrameScheduler::isOnScreen(const QWidget *widget) {
    if (!widget) return false;
    const QWidget *window = widget->window();
    // A window never shown is rendered off screen on purpose (grab(), the
    // gallery, tests): its animations keep running.
    if (!window->testAttribute(Qt::WA_WState_Created)) return true;
    return widget->isVisible() && !window->isMinimized();
}

bool FrameScheduler::_isAwake(const Entry &entry) const {
    // A widget that is gone shows nothing either.
    return !entry.followsWidget || isOnScreen(entry.widget);
}

std::size_t FrameScheduler::awakeCount() const {
    std::size_t awake = 0;
    for (const auto &entry : _callbacks)
        awake += _isAwake(entry.second) ? 1 : 0;
    return awake;
}

std::uint64_t FrameScheduler::add(Callback callback, const QWidget *visibleWith) {
    const auto handle = _nextHandle++;
    // The flag is kept apart from the pointer, which turns null when the widget is deleted;
    // otherwise such an entry would look like one that follows nothing and keep getting frames.
    Entry entry{std::move(callback), visibleWith != nullptr, visibleWith, nullptr};
    if (visibleWith) entry.watch = new VisibilityWatch(visibleWith);
    _callbacks[handle] = std::move(entry);
    _ensureScheduled();
    return handle;
}

void FrameScheduler::remove(std::uint64_t handle) {
    auto it = _callbacks.find(handle);
    if (it == _callbacks.end()) return;
    delete it->second.watch;
    _callbacks.erase(it);
    if (_callbacks.empty()) _stopTimer();
}

void FrameScheduler::_stopTimer() {
    // An id is valid only on the clock that issued it; on another clock the same number could
    // belong to a different timer.
    if (_timer != 0 && _scheduledOn == &Clock::instance()) Clock::instance().cancel(_timer);
    _timer = 0;
    _scheduledOn = nullptr;
}

void FrameScheduler::_ensureScheduled() {
    if (awakeCount() == 0) {
        _stopTimer();
        return;
    }
    if (_timer != 0 && _scheduledOn == &Clock::instance()) return;
    _scheduledOn = &Clock::instance();
    // One timer for the whole run of frames: nothing is allocated per frame.
    _timer = Clock::instance().scheduleRepeating(kFrameIntervalMs, [this] { _onFrame(); });
}

void FrameScheduler::_onFrame() {
    ++_frames;
    const qint64 now = Clock::instance().monotonicMicros();
    // Callbacks may add or remove tickers while we run them.
    std::vector<std::uint64_t> handles;
    handles.reserve(_callbacks.size());
    for (const auto &entry : _callbacks)
        handles.push_back(entry.first);
    for (auto handle : handles) {
        // Looked up again because an earlier callback may have removed it; callbacks added during
        // this frame wait for the next.
        auto it = _callbacks.find(handle);
        if (it == _callbacks.end() || !_isAwake(it->second)) continue;
        // A copy is called, since a callback that removes its own entry would otherwise destroy
        // the function while it runs.
        auto callback = it->second.callback;
        callback(now);
    }
    _ensureScheduled();
}

void Ticker::start(const QWidget *visibleWith) {
    stop();
    _startMicros = Clock::instance().monotonicMicros();
    // Elapsed time also counts while the widget is hidden: after 500 ms off screen, the next tick
    // includes those 500 ms.
    _handle = FrameScheduler::instance().add(
        [this](qint64 nowMicros) { _onTick(static_cast<double>(nowMicros - _startMicros) / 1000.0); }, visibleWith);
}

void Ticker::stop() {
    // Handles start at 1, so 0 means not running and a repeated stop does nothing.
    if (_handle == 0) return;
    FrameScheduler::instance().remove(_handle);
    _handle = 0;
}

} // namespace cv::ui
