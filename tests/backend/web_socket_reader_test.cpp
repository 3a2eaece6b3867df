// The WebSocket frame reader on its own: fragments around a control frame,
// and the frames that end a connection, whatever their length field says.

#include <gtest/gtest.h>

#include <QList>

#include "core/web_socket_reader.h"

using namespace cv::backend;

namespace {

using Kind = WebSocketReader::Event::Kind;

// Builds a masked frame as a client sends it: first byte, mask bit with length, four mask bytes,
// then the payload XORed with the mask in turn. The payload must stay within 125 bytes, because
// 126 and 127 in the length field announce a longer length field.
QByteArray frame(quint8 firstByte, const QByteArray &payload) {
    const QByteArray mask = "\x01\x02\x03\x04";
    QByteArray out(1, char(firstByte));
    out.append(char(0x80 | payload.size())); // small payloads only
    out.append(mask);
    for (qsizetype i = 0; i < payload.size(); ++i)
        out.append(char(payload[i] ^ mask[i % 4]));
    return out;
}

TEST(WebSocketReaderTest, FragmentsJoinAroundAControlFrameInAnyPieces) {
    // The bytes are an unfinished text frame, a ping, the final continuation and a close frame
    // with status 0x03e8, which is 1000. The ping is reported before the message, which is
    // complete only with "lo".
    const QByteArray input = frame(0x01, "hel") + frame(0x89, "ping") + frame(0x80, "lo") + frame(0x88, "\x03\xe8");
    for (qsizetype piece : {qsizetype(1), qsizetype(3), input.size()}) {
        WebSocketReader reader;
        QList<WebSocketReader::Event> events;
        for (qsizetype at = 0; at < input.size(); at += piece) {
            reader.feed(input.mid(at, piece));
            // One feed can complete several frames, so events are taken until the reader asks for
            // more bytes.
            for (auto event = reader.next(); event.kind != Kind::NeedMore; event = reader.next())
                events.append(event);
        }
        ASSERT_EQ(events.size(), 3) << piece;
        EXPECT_EQ(events[0].kind, Kind::Ping);
        EXPECT_EQ(events[1].kind, Kind::Message);
        EXPECT_EQ(events[1].data, "hello");
        EXPECT_EQ(events[2].kind, Kind::Close);
        EXPECT_EQ(reader.bufferedBytes(), 0);
    }
}

TEST(WebSocketReaderTest, FramesThatEndTheConnection) {
    // The huge lengths come without their payload, so the header alone must fail. After the 3-byte
    // fragment, adding 2^64-1 in 64 bits would wrap to 2 and look small. The long ping announces
    // 0x7e, or 126 bytes, one above the limit for control frames.
    const struct Case {
        const char *name;
        QByteArray bytes;
        quint16 status;
    } cases[] = {
        {"unmasked", QByteArray("\x81\x01x", 3), 1002},
        {"reserved bit", frame(0xc1, "x"), 1002},
        {"length 2^63", QByteArray("\x82\xff\x80\0\0\0\0\0\0\0", 10), 1009},
        {"length 2^64-1 after a fragment", frame(0x02, "abc") + QByteArray("\x80\xff", 2) + QByteArray(8, '\xff'),
         1009},
        {"long ping", QByteArray("\x89\xfe\x00\x7e", 4), 1002},
        {"continuation first", frame(0x80, "x"), 1002},
        {"text not UTF-8", frame(0x81, "\xc3\x28"), 1007},
    };
    for (const Case &c : cases) {
        WebSocketReader reader;
        reader.feed(c.bytes);
        const WebSocketReader::Event event = reader.next();
        EXPECT_EQ(event.kind, Kind::Failure) << c.name;
        EXPECT_EQ(event.status, c.status) << c.name;
        reader.feed(frame(0x81, "after"));
        EXPECT_EQ(reader.next().kind, Kind::Failure) << c.name << ": stays failed";
    }
}

} // namespace
