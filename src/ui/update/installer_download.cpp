/*
 * Downloads one installer body to disk as a coroutine driven by the reply's signals. Each arriving
 * piece is checked against the size limit, written, counted and reported, and restarts the stall
 * timer. Success, transport error, size limit, write error and stall all go through one completion
 * lambda, whose first call settles the deferred result that the coroutine waits on. The lambdas
 * share file, progress and timer through shared pointers.
 */
#include "ui/update/installer_download.h"

#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <memory>

#include "util/clock.h"
#include "util/deferred.h"

namespace cv::update {

namespace {
// `network` is used only to send the request, before the first pause.
QCoro::Task<void> streamToFile(QNetworkAccessManager *network, QUrl url, QString path, qint64 stallMs,
                               std::function<void(DownloadProgress)> onProgress, qint64 maxBytes) {
    // Opened before the request goes out, so an unwritable path fails without any network traffic.
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) throw DownloadError("cannot open the installer file");

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The coroutine may resume inside one of the reply's signals: never delete it there.
    struct LaterDeleter {
        void operator()(QNetworkReply *r) const { r->deleteLater(); }
    };
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(network->get(request));
    Deferred<void> done;
    auto progress = std::make_shared<DownloadProgress>();
    auto stallTimer = std::make_shared<TimerId>(0);
    auto failure = std::make_shared<std::string>();
    QNetworkReply *raw = reply.get();

    auto finish = [done, stallTimer, failure](const std::string &error) mutable {
        // The first outcome wins. The error paths call this before abort(), which makes the reply
        // emit finished; that handler's own transport error then finds the result settled and
        // cannot replace the real reason.
        if (done.isSettled()) return;
        if (*stallTimer) Clock::instance().cancel(*stallTimer);
        *stallTimer = 0;
        if (error.empty())
            done.resolve();
        else
            done.reject(std::make_exception_ptr(DownloadError(error)));
    };
    // Restarted by every piece of the body.
    auto armStallTimer = [stallTimer, stallMs, finish, raw]() mutable {
        if (*stallTimer) Clock::instance().cancel(*stallTimer);
        *stallTimer = Clock::instance().schedule(
            stallMs,
            [finish, raw]() mutable {
                finish("the download stalled");
                raw->abort();
            },
            raw);
    };
    auto drain = [raw, file, progress, onProgress, finish, maxBytes]() mutable {
        const QByteArray piece = raw->readAll();
        if (piece.isEmpty()) return;
        // Tested before writing, so the file never grows past the limit: with maxBytes 100 and 90
        // received, a piece of 10 is written and one of 11 fails.
        if (progress->received + piece.size() > maxBytes) {
            finish("the installer is larger than allowed");
            raw->abort();
            return;
        }
        if (file->write(piece) != piece.size()) {
            finish("cannot write the installer file");
            raw->abort();
            return;
        }
        progress->received += piece.size();
        if (onProgress) onProgress(*progress);
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw,
                     [raw, progress, onProgress, finish, maxBytes]() mutable {
                         const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
                         // A missing or negative length counts as 0, meaning unknown; the running
                         // count in drain still enforces the limit then.
                         progress->total = length.isValid() ? std::max<qint64>(0, length.toLongLong()) : 0;
                         if (progress->total > maxBytes) {
                             finish("the installer is larger than allowed");
                             raw->abort();
                             return;
                         }
                         if (onProgress) onProgress(*progress);
                     });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [drain, armStallTimer]() mutable {
        drain();
        armStallTimer();
    });
    QObject::connect(raw, &QNetworkReply::finished, raw, [raw, drain, finish]() mutable {
        // Bytes may still be buffered when the reply finishes, so they are written before success
        // is reported.
        drain();
        if (raw->error() != QNetworkReply::NoError)
            finish("the download failed: " + raw->errorString().toStdString());
        else
            finish({});
    });
    // Also covers a server that accepts the request and never sends anything.
    armStallTimer();
    try {
        co_await done;
    } catch (...) {
        file->close();
        throw;
    }
    // QFile buffers writes, so a full disk may show up only here.
    if (!file->flush()) throw DownloadError("cannot write the installer file");
    file->close();
}
} // namespace

QCoro::Task<void> downloadToFile(QNetworkAccessManager &network, QUrl url, QString path, qint64 stallMs,
                                 std::function<void(DownloadProgress)> onProgress, qint64 maxBytes) {
    return streamToFile(&network, std::move(url), std::move(path), stallMs, std::move(onProgress), maxBytes);
}

} // namespace cv::update
