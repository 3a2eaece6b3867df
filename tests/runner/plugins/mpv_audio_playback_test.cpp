/*
 * Opens sources in a real audio player and checks which ones it plays and which it refuses. The
 * fixture writes a short silent WAV into a temporary folder; the same bytes are also served by a
 * local HTTP server. Opening and playing are separate steps: open answers whether the source was
 * accepted, and the playing state and the duration follow later, so tests wait for them.
 */
#include <gtest/gtest.h>

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include "runner/plugins/mpv_audio_playback.h"
#include "support/task_runner.h"
#include "support/test_http_server.h"

namespace cv::runner {
namespace {

// Half a second of silence as a 16-bit mono WAV.
QByteArray silentWav() {
    const quint32 rate = 8000;
    const quint32 samples = rate / 2;
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    // WAV numbers are little-endian, while QDataStream writes big-endian by default.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The bytes that follow this field: 36 of header and 4000 samples of 2 bytes, 8036 in all.
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    // The format block is 16 bytes long: PCM, one channel, 8000 samples and 16000 bytes a second,
    // 2 bytes a frame, 16 bits a sample.
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    wav.append(QByteArray(static_cast<int>(samples * 2), '\0'));
    return wav;
}

class MpvAudioPlayerTest : public ::testing::Test {
protected:
    // The file is closed when the constructor ends, so its content is on disk before a test opens
    // it.
    MpvAudioPlayerTest() {
        wavPath = folder.filePath(QStringLiteral("dec_voice_1.wav"));
        QFile file(wavPath);
        file.open(QIODevice::WriteOnly);
        file.write(silentWav());
    }

    bool open(const QString &source) { return test::runTask(player.open(source)); }

    QTemporaryDir folder;
    QString wavPath;
    MpvAudioPlayer player{MpvOptions{QStringLiteral("null")}};
};

TEST_F(MpvAudioPlayerTest, PlaysALocalFileToItsEnd) {
    ASSERT_TRUE(player.isReady());
    ASSERT_TRUE(open(wavPath));
    // Opening only loads the source; nothing plays until play is called.
    EXPECT_FALSE(player.isPlaying());
    ASSERT_TRUE(test::waitUntil([&] { return player.durationMs().has_value(); }));
    // 4000 samples at 8000 a second are 500 ms, with some room for rounding.
    EXPECT_NEAR(static_cast<double>(*player.durationMs()), 500, 50);
    player.play();
    ASSERT_TRUE(test::waitUntil([&] { return player.isPlaying(); }));
    ASSERT_TRUE(test::waitUntil([&] { return !player.isPlaying(); }, 5000));
}

TEST_F(MpvAudioPlayerTest, PlaysOverHttp) {
    test::TestHttpServer server([](const test::TestRequest &, test::Reply reply) {
        reply({200, {{"Content-Type", "audio/wav"}}, silentWav()});
    });
    ASSERT_TRUE(open(server.url(QStringLiteral("/voice.wav")).toString()));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(MpvAudioPlayerTest, AStreamFromTheNetworkNeverReachesALocalFile) {
    // Names the fixture's file both as a file URL and as a plain path. The file exists and plays
    // when opened directly, so only the refusal of local files in a network playlist can make this
    // fail.
    const QByteArray playlist = "#EXTM3U\n#EXTINF:1,\nfile://" + wavPath.toUtf8() + "\n" + wavPath.toUtf8() + "\n";
    test::TestHttpServer server([playlist](const test::TestRequest &, test::Reply reply) {
        reply({200, {{"Content-Type", "audio/x-mpegurl"}}, playlist});
    });
    EXPECT_FALSE(open(server.url(QStringLiteral("/list.m3u")).toString()));
}

TEST_F(MpvAudioPlayerTest, RefusesEverySourceButLocalFilesAndHttp) {
    // The first entry is the file that plays by its plain path, so its scheme alone is refused.
    // The last is a folder: it exists but is not a file.
    const QString refused[] = {
        QStringLiteral("file://") + wavPath,
        QStringLiteral("ytdl://https://example.com/v"),
        QStringLiteral("data:audio/wav;base64,UklGRg=="),
        QStringLiteral("ftp://127.0.0.1/a.wav"),
        QStringLiteral("memory://abc"),
        QStringLiteral("av://lavfi:sine"),
        QStringLiteral("relative/dec_voice_1.wav"),
        QStringLiteral("/no/such/file.wav"),
        folder.path(),
    };
    for (const QString &source : refused) {
        SCOPED_TRACE(source.toStdString());
        EXPECT_FALSE(open(source));
    }
}

} // namespace
} // namespace cv::runner
