// Its own executable: whether the capture module is in the process must not
// depend on what other tests of the same process did before.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "runner/plugins/on_demand_capture.h"
#include "support/task_runner.h"

namespace cv::runner {
namespace {

bool mapped(const char *library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains(library);
}

// The order matters: the module stays loaded once opened.
TEST(OnDemandCapture, TheModuleIsOpenedAtTheFirstUseAndItsPluginsAnswer) {
    auto module = std::make_shared<CaptureModule>(QStringLiteral(CV_CAPTURE_MODULE));
    OnDemandAudioRecorder recorder(module);
    OnDemandGeolocation location(module);
    EXPECT_FALSE(mapped("capture.so"));
    EXPECT_FALSE(mapped("libQt6Positioning"));

    // Nothing was recorded: no reason to open it.
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(test::runTask(recorder.stop()), std::nullopt);
    recorder.cancel();
    EXPECT_FALSE(mapped("capture.so"));
    EXPECT_FALSE(mapped("libQt6Multimedia"));

    // Whatever this machine has to record from, the real recorder answers.
    const bool canRecord = test::runTask(recorder.hasPermission());
    EXPECT_TRUE(mapped("capture.so"));
    EXPECT_TRUE(mapped("libQt6Multimedia"));
    QTemporaryDir folder;
    if (!canRecord) EXPECT_FALSE(test::runTask(recorder.start(folder.filePath(QStringLiteral("voice.m4a")))));

    const platform::LocationPermission permission = test::runTask(location.checkPermission());
    EXPECT_EQ(test::runTask(location.requestPermission()), permission);
    EXPECT_TRUE(mapped("libQt6Positioning"));
}

TEST(OnDemandCapture, WithoutTheModuleNothingRecordsAndNoPositionComes) {
    auto module = std::make_shared<CaptureModule>(QStringLiteral("/nonexistent/capture.so"));
    OnDemandAudioRecorder recorder(module);
    EXPECT_FALSE(test::runTask(recorder.hasPermission()));
    EXPECT_FALSE(test::runTask(recorder.start(QStringLiteral("/tmp/never.m4a"))));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(test::runTask(recorder.stop()), std::nullopt);

    OnDemandGeolocation location(module);
    EXPECT_EQ(test::runTask(location.checkPermission()), platform::LocationPermission::denied);
    EXPECT_EQ(test::runTask(location.requestPermission()), platform::LocationPermission::denied);
    EXPECT_FALSE(test::runTask(location.lastKnownPosition()).has_value());
    EXPECT_THROW(test::runTask(location.currentPosition(1'000)), platform::PositionUnavailable);
    EXPECT_FALSE(location.openLocationSettings());
}

} // namespace
} // namespace cv::runner
