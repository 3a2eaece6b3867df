// Its own executable: whether libmpv is in the process must not depend on
// what other tests of the same process did before.
#include <gtest/gtest.h>

#include <QFile>

#include "runner/plugins/mpv_audio_playback.h"

namespace cv::runner {
namespace {

bool libmpvMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("libmpv.so");
}

TEST(MpvLazyLoad, LibmpvIsLoadedOnlyWhenTheFirstPlayerIsMade) {
    // The plugin is registered at every start; the library follows the
    // first voice message played.
    MpvAudioPlayback playback(MpvOptions{QStringLiteral("null")});
    EXPECT_FALSE(libmpvMapped());

    const auto player = playback.createPlayer();
    EXPECT_TRUE(libmpvMapped());
    EXPECT_TRUE(static_cast<MpvAudioPlayer *>(player.get())->isReady());
}

} // namespace
} // namespace cv::runner
