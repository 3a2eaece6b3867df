#pragma once
// Installs a ManualClock for one test: every animation frame and timer of the
// UI then moves only when the test advances it.

#include <memory>

#include "util/clock.h"

namespace cv::test {

class FakeTime {
public:
    FakeTime();
    ~FakeTime();
    FakeTime(const FakeTime &) = delete;
    FakeTime &operator=(const FakeTime &) = delete;

    void advance(qint64 ms) { _clock->advance(ms); }
    ManualClock &clock() { return *_clock; }

private:
    std::shared_ptr<ManualClock> _clock;
};

} // namespace cv::test
