/*
 * Runs the whole runner inside the test process, against the stub engine and recorded system
 * calls. Environment variables make the stub close the window after its first frame or offer no
 * view; the tests then check the exit code and the recorded calls.
 */
#include "runner/win32/run_runner.h"

#include <gtest/gtest.h>

#include "recording_system_calls.h"
#include "runner/win32/stub_engine/stub_engine_control.h"
#include "window_test_support.h"

namespace cv::runner::win32 {
namespace {

using testing::engineEventsStartingWith;
using testing::ScopedEnvironment;

TEST(RunRunnerTest, RunsInOneApartmentUntilTheWindowIsDestroyed) {
    CvStubEngineClearEvents();
    // Makes the stub post WM_CLOSE to the top-level window after the first frame, so that
    // runRunner can return.
    ScopedEnvironment quit("CV_STUB_ENGINE_QUIT_AFTER_FIRST_FRAME", "1");
    testing::RecordingSystemCalls system;
    EXPECT_EQ(runRunner(), 0);
    EXPECT_EQ(system.recorded().calls.front(), "AttachConsole(parent)");
    EXPECT_NE(std::find(system.recorded().calls.begin(), system.recorded().calls.end(), "CoInitializeEx(sta)"),
              system.recorded().calls.end());
    EXPECT_EQ(system.recorded().calls.back(), "CoUninitialize");
    EXPECT_EQ(engineEventsStartingWith("destroy").size(), 1u);
}

TEST(RunRunnerTest, EndsWithOneWithoutLoopWhenTheWindowCannotOpen) {
    CvStubEngineClearEvents();
    // The stub then returns a controller whose view is null, not a null controller.
    ScopedEnvironment fail("CV_STUB_ENGINE_FAIL", "view");
    testing::RecordingSystemCalls system;
    EXPECT_EQ(runRunner(), 1);
    EXPECT_EQ(std::count(system.recorded().calls.begin(), system.recorded().calls.end(), "CoUninitialize"), 0);
}

} // namespace
} // namespace cv::runner::win32
