#pragma once
// One STOMP 1.2 frame and its wire form. Header names and values are UTF-8
// text; the body is raw bytes. Encoding escapes header text the way STOMP 1.2
// asks, except in CONNECT and CONNECTED frames, which travel unescaped.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>
#include <utility>

namespace cv {

using StompHeader = std::pair<QString, QString>;

struct StompFrame {
    QString command;
    // In wire order; a repeated header keeps all its entries, the first wins.
    QList<StompHeader> headers;
    QByteArray body;

    // The first value of the header, or none.
    std::optional<QString> header(const QString &name) const;
    QString headerOr(const QString &name, const QString &fallback = {}) const;
    void setHeader(const QString &name, const QString &value);

    bool operator==(const StompFrame &other) const = default;
};

// Raised for a frame that cannot be written, e.g. a line break inside a header
// of a frame whose headers travel unescaped.
class StompEncodeError : public std::runtime_error {
public:
    explicit StompEncodeError(const std::string &what) : std::runtime_error(what) {}
};

// Whether a frame of this command carries its headers unescaped.
bool stompCommandSkipsEscaping(const QString &command);

QByteArray escapeStompHeader(const QString &text);
// None for an undefined escape sequence (a fatal protocol error).
std::optional<QString> unescapeStompHeader(const QByteArray &raw);

// The frame with a terminating NUL. A frame with a body gets a "content-length"
// header with the body's true size (one given in `headers` is ignored).
QByteArray encodeStompFrame(const StompFrame &frame);

// A heart-beat: one end-of-line outside a frame.
inline QByteArray stompHeartbeat() { return QByteArrayLiteral("\n"); }

} // namespace cv
