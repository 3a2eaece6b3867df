#pragma once
// Installs a ManualClock for one test: every animation frame and timer of the
// UI then moves only when the test advances it.

#include <memory>

#include "util/clock.h"

namespace cv::test {

class FakeTime {
public:
    FakeTime() : _clock(std::make_shared<ManualClock>()) { Clock::setInstance(_clock); }
    ~FakeTime() { Clock::setInstance(nullptr); }
    void advance(qint64 ms) { _clock->advance(ms); }
    ManualClock &clock() { return *_clock; }

private:
    std::shared_ptr<ManualClock> _clock;
};

} // namespace cv::test
