#pragma once
// The reading half of RFC 6455 on the server side, without a socket: client
// frames go in as bytes, and out come whole messages (fragments joined, text
// checked for UTF-8), control frames, or the one failure that ends the
// connection. Each byte is looked at once; a message is bounded.

#include <QByteArray>

namespace cv::backend {

class WebSocketReader {
public:
    static constexpr qint64 kMaxMessageBytes = 16 * 1024 * 1024;

    struct Event {
        enum class Kind { NeedMore, Message, Ping, Pong, Close, Failure };
        Kind kind = Kind::NeedMore;
        QByteArray data;    // the message or the control payload
        quint16 status = 0; // Failure: the close code to send
        QByteArray reason;  // Failure: why
    };

    void feed(const QByteArray &bytes);
    // The next event from the bytes fed so far; after a Failure every call
    // answers Failure again.
    Event next();
    bool failed() const { return _failed; }
    qsizetype bufferedBytes() const { return _buffer.size() - _pos; }

private:
    Event _fail(quint16 status, const QByteArray &reason);

    QByteArray _buffer;
    qsizetype _pos = 0;         // start of the unparsed bytes
    QByteArray _fragments;      // a fragmented message in progress
    quint8 _fragmentOpcode = 0; // 0: none in progress
    bool _failed = false;
    quint16 _failStatus = 0;
    QByteArray _failReason;
};

} // namespace cv::backend
