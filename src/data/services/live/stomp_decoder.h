#pragma once
// Incremental STOMP 1.2 decoder: bytes go in as they arrive (one WebSocket
// message may hold several frames, or part of one), complete frames come out.
// End-of-lines between frames are heart-beats and are skipped. Sizes are
// bounded so that a hostile peer cannot make the client buffer without limit;
// any protocol violation puts the decoder into a failed state for good (the
// connection is then closed and a new one gets a new decoder).

#include <QByteArray>
#include <QString>
#include <vector>

#include "data/services/live/stomp_frame.h"

namespace cv {

struct StompDecoderLimits {
    // The command line and all header lines together, line breaks included.
    qsizetype maxHeaderBytes = 64 * 1024;
    qsizetype maxHeaderCount = 256;
    qsizetype maxBodyBytes = 16 * 1024 * 1024;

    // The largest frame these limits let through, NUL included: a transport
    // message need never be larger.
    qsizetype maxFrameBytes() const { return maxHeaderBytes + maxBodyBytes + 1; }
};

class StompDecoder {
public:
    explicit StompDecoder(StompDecoderLimits limits = {}) : _limits(limits) {}

    // Appends `data` and moves every frame it completes into `frames`.
    // Returns false once the stream is invalid; `error` then says why.
    bool feed(const QByteArray &data, std::vector<StompFrame> &frames);

    bool failed() const { return !_error.isEmpty(); }
    const QString &error() const { return _error; }
    // Heart-beats (end-of-lines outside frames) seen so far.
    qint64 heartbeats() const { return _heartbeats; }
    // Bytes held for a frame not yet complete.
    qsizetype bufferedBytes() const { return _buffer.size() - _pos; }

private:
    enum class Stage { BetweenFrames, Headers, Body };

    bool _fail(const QString &why);
    bool _skipHeartbeats();
    qsizetype _findHeaderEnd(qsizetype from, qsizetype &bodyStart) const;
    bool _readHeaders();
    bool _readBody(std::vector<StompFrame> &frames);

    StompDecoderLimits _limits;
    QByteArray _buffer;
    qsizetype _pos = 0;  // start of the unconsumed bytes
    qsizetype _scan = 0; // where the search for the current terminator resumes
    Stage _stage = Stage::BetweenFrames;
    StompFrame _frame;
    qsizetype _contentLength = -1;
    qint64 _heartbeats = 0;
    QString _error;
};

} // namespace cv
