#include "ui/runtime/frame_scheduler.h"

#include <vector>

namespace cv::ui {

FrameScheduler &FrameScheduler::instance() {
    static FrameScheduler scheduler;
    return scheduler;
}

std::uint64_t FrameScheduler::add(Callback callback) {
    const auto handle = _nextHandle++;
    _callbacks[handle] = std::move(callback);
    ensureScheduled();
    return handle;
}

void FrameScheduler::remove(std::uint64_t handle) {
    _callbacks.erase(handle);
    if (_callbacks.empty() && _timer != 0 && _scheduledOn == &Clock::instance()) {
        Clock::instance().cancel(_timer);
        _timer = 0;
        _scheduledOn = nullptr;
    }
}

void FrameScheduler::ensureScheduled() {
    if (_callbacks.empty()) return;
    if (_timer != 0 && _scheduledOn == &Clock::instance()) return;
    _scheduledOn = &Clock::instance();
    _timer = Clock::instance().schedule(kFrameIntervalMs, [this] { onFrame(); });
}

void FrameScheduler::onFrame() {
    _timer = 0;
    _scheduledOn = nullptr;
    ++_frames;
    const qint64 now = Clock::instance().nowMicros();
    // Callbacks may add or remove tickers while we run them.
    std::vector<std::uint64_t> handles;
    handles.reserve(_callbacks.size());
    for (const auto &entry : _callbacks)
        handles.push_back(entry.first);
    for (auto handle : handles) {
        auto it = _callbacks.find(handle);
        if (it == _callbacks.end()) continue;
        auto callback = it->second;
        callback(now);
    }
    ensureScheduled();
}

void Ticker::start() {
    stop();
    _startMicros = Clock::instance().nowMicros();
    _handle = FrameScheduler::instance().add(
        [this](qint64 nowMicros) { _onTick(static_cast<double>(nowMicros - _startMicros) / 1000.0); });
}

void Ticker::stop() {
    if (_handle == 0) return;
    FrameScheduler::instance().remove(_handle);
    _handle = 0;
}

} // namespace cv::ui
