// The broker's STOMP frame codec: frames split across and packed into
// messages, heart-beat line ends, content-length bodies holding NUL bytes,
// header escaping, and the errors that end a connection.

#include <gtest/gtest.h>

#include "core/stomp_codec.h"

using namespace cv::backend;

namespace {

// The bytes of a literal, NUL bytes inside included.
template <std::size_t N> QByteArray bytes(const char (&text)[N]) { return QByteArray(text, N - 1); }

// The stream opens with bare line ends that must produce no frame. In the first frame \c stands
// for a colon, and content-length 3 makes the body a, NUL, b, so the inner NUL does not end it.
// The second frame uses CRLF line ends and has no body.
TEST(StompCodecTest, FramesArriveWholeWhateverTheirPieces) {
    const QByteArray wire = bytes("\n\r\nSEND\ndestination:/app/a\\cb\ncontent-length:3\n\na\0b\0"
                                  "\nSUBSCRIBE\r\nid:1\r\ndestination:/q\r\n\r\n\0");
    // Pieces of 1 and 5 bytes cut through commands, headers and body, so the parser has to keep
    // its state between feeds.
    for (qsizetype piece : {qsizetype(1), qsizetype(5), wire.size()}) {
        SCOPED_TRACE(piece);
        StompParser parser;
        QList<StompMessage> frames;
        for (qsizetype at = 0; at < wire.size(); at += piece)
            ASSERT_TRUE(parser.feed(wire.mid(at, piece), frames)) << parser.error().toStdString();
        ASSERT_EQ(frames.size(), 2);
        EXPECT_EQ(frames[0].command, "SEND");
        EXPECT_EQ(frames[0].headerOr("destination"), "/app/a:b");
        EXPECT_EQ(frames[0].body, bytes("a\0b"));
        EXPECT_EQ(frames[1].command, "SUBSCRIBE");
        EXPECT_EQ(frames[1].headerOr("destination"), "/q");
        EXPECT_TRUE(frames[1].body.isEmpty());
    }
}

TEST(StompCodecTest, EncodedFramesReadBackTheSame) {
    // No content-length is given here; encodeStomp adds it. The body has 9 bytes, its NUL
    // included, so the header reads 9.
    const StompMessage message{
        "MESSAGE", {{"destination", "/user/queue/x"}, {"odd", "a:b\nc\\d\re"}}, bytes("{\"k\":\"\0\"}")};
    StompParser parser;
    QList<StompMessage> frames;
    ASSERT_TRUE(parser.feed(encodeStomp(message), frames));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].headerOr("odd"), "a:b\nc\\d\re");
    EXPECT_EQ(frames[0].headerOr("content-length"), QByteArray::number(message.body.size()));
    EXPECT_EQ(frames[0].body, message.body);
    // CONNECTED travels unescaped.
    EXPECT_TRUE(encodeStomp({"CONNECTED", {{"server", "a:b"}}, {}}).contains("server:a:b\n"));
    // The first of repeated headers wins.
    ASSERT_TRUE(parser.feed(bytes("SEND\nx:1\nx:2\n\n\0"), frames));
    // The parser appends to the list it is given, so the new frame is the last one, after the
    // MESSAGE read above.
    EXPECT_EQ(frames.last().headerOr("x"), "1");
}

TEST(StompCodecTest, MalformedFramesAreProtocolErrors) {
    // In order: an escape STOMP does not define, a header line without a colon, a body whose third
    // byte is c where the NUL must follow after two, and a negative length.
    const QByteArray cases[] = {
        bytes("SEND\nbad-escape:\\t\n\n\0"),
        bytes("SEND\nno colon\n\n\0"),
        bytes("SEND\ncontent-length:2\n\nabc\0"),
        bytes("SEND\ncontent-length:-1\n\n\0"),
    };
    for (const QByteArray &wire : cases) {
        SCOPED_TRACE(wire.toStdString());
        StompParser parser;
        QList<StompMessage> frames;
        EXPECT_FALSE(parser.feed(wire, frames));
        EXPECT_FALSE(parser.error().isEmpty());
        EXPECT_FALSE(parser.feed(bytes("SEND\n\n\0"), frames)) << "nothing is read after an error";
    }
}

} // namespace
