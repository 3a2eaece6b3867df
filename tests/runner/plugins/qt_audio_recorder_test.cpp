/*
 * Records from a real audio input where there is one, and checks the answers of a recorder that
 * was never started. A recording goes through permission, start and stop, and stop gives the path
 * of the finished file.
 */
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QTemporaryDir>

#include "runner/plugins/capture/qt_audio_recorder.h"
#include "support/task_runner.h"
#include "util/private_files.h"

namespace cv::runner {
namespace {

TEST(QtAudioRecorderTest, RecordsFromTheAudioInput) {
    if (QMediaDevices::audioInputs().isEmpty()) GTEST_SKIP() << "This machine has no audio input to record from.";
    QtAudioRecorder recorder;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("voice_1.m4a"));
    ASSERT_TRUE(test::runTask(recorder.hasPermission()));
    ASSERT_TRUE(test::runTask(recorder.start(path)));
    // Lets the event loop run for 800 ms so that some sound is captured; the condition is never
    // true.
    test::waitUntil([] { return false; }, 800);
    const std::optional<QString> file = test::runTask(recorder.stop());
    ASSERT_TRUE(file.has_value());
    const QFileInfo info(*file);
    EXPECT_GT(info.size(), 0);
    // Voice recordings are private: neither the group nor others may have any permission on the
    // file.
    EXPECT_EQ(info.permissions() & private_files::kGroupAndOthers, QFileDevice::Permissions());
}

TEST(QtAudioRecorderTest, WithoutARecordingStopAnswersNothing) {
    QtAudioRecorder recorder;
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(test::runTask(recorder.stop()), std::nullopt);
    // An empty path is refused instead of starting a recording.
    EXPECT_FALSE(test::runTask(recorder.start(QString())));
}

} // namespace
} // namespace cv::runner
