#pragma once
// Streams an installer into a file. The download fails (instead of hanging)
// when no data arrives for `stallMs`, and on any transport or file error.

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <functional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace cv::update {

class DownloadError : public std::runtime_error {
public:
    explicit DownloadError(const std::string &what) : std::runtime_error(what) {}
};

struct DownloadProgress {
    qint64 received = 0;
    qint64 total = 0; // 0 when the answer announces no length
};

// Far above any real installer; a server sending more is cut off.
inline constexpr qint64 kMaxInstallerBytes = 1024LL * 1024 * 1024;

// Completes when the whole body is written and the file is closed. An answer
// announcing or sending more than `maxBytes` fails the download.
QCoro::Task<void> downloadToFile(QNetworkAccessManager &network, QUrl url, QString path, qint64 stallMs,
                                 std::function<void(DownloadProgress)> onProgress,
                                 qint64 maxBytes = kMaxInstallerBytes);

} // namespace cv::update
