/*
 * Downloads a body of a chosen size from a local HTTP server into a temporary folder and checks
 * that the size bound holds, whether or not the server announces the length.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "support/task_runner.h"
#include "support/test_http_server.h"
#include "ui/update/installer_download.h"

namespace cv::update {
namespace {

struct SizeCase {
    const char *name;
    qint64 bodyBytes;
    bool announceLength;
    bool downloads;
};

class InstallerSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(InstallerSize, AnswersBeyondTheBoundFail) {
    constexpr qint64 kBound = 4096;
    const auto &c = GetParam();
    test::TestHttpServer server;
    server.answer("/setup.exe", {200, QByteArray(c.bodyBytes, 'x'), c.announceLength});
    QTemporaryDir folder;
    const QString path = folder.filePath("setup.exe");
    QNetworkAccessManager network;

    auto download = downloadToFile(network, server.url("/setup.exe"), path, 5000, {}, kBound);
    if (!c.downloads) {
        EXPECT_THROW(test::runTask(std::move(download)), DownloadError);
        // A failed download may leave a partial file, but never one larger than the bound. A file
        // that does not exist has size 0 and passes too.
        EXPECT_LE(QFileInfo(path).size(), kBound);
        return;
    }
    test::runTask(std::move(download));
    EXPECT_EQ(QFileInfo(path).size(), c.bodyBytes);
}

// The bound is inclusive: 4096 bytes pass and 4097 fail. Without an announced length the excess
// can be noticed only while the body arrives.
INSTANTIATE_TEST_SUITE_P(Answers, InstallerSize,
                         ::testing::Values(SizeCase{"AtTheBound", 4096, true, true},
                                           SizeCase{"AtTheBoundWithoutLength", 4096, false, true},
                                           SizeCase{"AnnouncedBeyond", 4097, true, false},
                                           SizeCase{"SentBeyondWithoutLength", 1 << 20, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace cv::update
