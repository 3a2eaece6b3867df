#pragma once
// STOMP 1.2 frames as the broker reads and writes them: command, headers in
// wire order, raw body. The parser takes the bytes of one connection in any
// pieces, skips heart-beat line ends and honours "content-length".

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace cv::backend {

struct StompMessage {
    QByteArray command;
    QList<QPair<QByteArray, QByteArray>> headers; // unescaped, in wire order
    QByteArray body;

    // The first value of a header (STOMP: the first one wins), or none.
    std::optional<QByteArray> header(const QByteArray &name) const;
    QByteArray headerOr(const QByteArray &name, const QByteArray &fallback = {}) const;
};

// The wire form with a terminating NUL; a body gets its "content-length".
// CONNECTED frames travel unescaped, every other frame escaped.
QByteArray encodeStomp(const StompMessage &frame);

class StompParser {
public:
    // Largest frame accepted; a bigger one is a protocol error.
    static constexpr qsizetype kMaxFrameBytes = 16 * 1024 * 1024;

    // Appends bytes and moves every complete frame into `out`. Answers false
    // on a protocol error (then error() says why and nothing more is read).
    bool feed(const QByteArray &bytes, QList<StompMessage> &out);
    QString error() const { return _error; }

private:
    enum class Step { Done, NeedMore, Failed };
    Step _next(StompMessage &frame);
    Step _fail(const QString &why);

    QByteArray _buffer;
    QString _error;
};

} // namespace cv::backend
