/*
 * Puts the manual clock in place and clears it on destruction.
 */
#include "support/fake_time.h"

namespace cv::test {

FakeTime::FakeTime() : _clock(std::make_shared<ManualClock>()) { Clock::setInstance(_clock); }

FakeTime::~FakeTime() { Clock::setInstance(nullptr); }

} // namespace cv::test
