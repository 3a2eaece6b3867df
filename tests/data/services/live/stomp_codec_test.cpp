#include <gtest/gtest.h>

#include "data/services/live/stomp_decoder.h"
#include "data/services/live/stomp_frame.h"

namespace cv {
namespace {

// The literal with its embedded NULs, without the terminating one.
template <std::size_t N> QByteArray bytes(const char (&text)[N]) { return QByteArray(text, qsizetype(N - 1)); }

StompFrame frame(QString command, QList<StompHeader> headers, QByteArray body = {}) {
    return StompFrame{std::move(command), std::move(headers), std::move(body)};
}

std::vector<StompFrame> decodeAll(const QByteArray &wire, StompDecoderLimits limits = {}) {
    StompDecoder decoder(limits);
    std::vector<StompFrame> frames;
    EXPECT_TRUE(decoder.feed(wire, frames)) << decoder.error().toStdString();
    return frames;
}

struct EncodeCase {
    const char *name;
    StompFrame frame;
    QByteArray wire;
};

class StompEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(StompEncodeTest, WritesTheWireForm) { EXPECT_EQ(encodeStompFrame(GetParam().frame), GetParam().wire); }

TEST_P(StompEncodeTest, DecodesBackToTheSameFrame) {
    auto frames = decodeAll(GetParam().wire);
    ASSERT_EQ(frames.size(), 1u);
    StompFrame expected = GetParam().frame;
    if (!expected.body.isEmpty()) expected.setHeader("content-length", QString::number(expected.body.size()));
    EXPECT_EQ(frames[0], expected);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, StompEncodeTest,
    ::testing::Values(
        EncodeCase{"no_headers_no_body", frame("DISCONNECT", {}), bytes("DISCONNECT\n\n\0")},
        EncodeCase{"send_gets_content_length", frame("SEND", {{"destination", "/app/chat/7"}}, "{\"a\":1}"),
                   bytes("SEND\ndestination:/app/chat/7\ncontent-length:7\n\n{\"a\":1}\0")},
        EncodeCase{"escapes_colon_backslash_and_line_breaks", frame("SEND", {{"a:b", "x\\y\r\nz:"}}),
                   bytes("SEND\na\\cb:x\\\\y\\r\\nz\\c\n\n\0")},
        EncodeCase{"connect_headers_stay_raw",
                   frame("CONNECT", {{"accept-version", "1.0,1.1,1.2"}, {"Authorization", "Bearer a:b\\c"}}),
                   bytes("CONNECT\naccept-version:1.0,1.1,1.2\nAuthorization:Bearer a:b\\c\n\n\0")},
        EncodeCase{"utf8_header_and_body", frame("SEND", {{"destination", "/ü"}}, QByteArray("ñ")),
                   QByteArray("SEND\ndestination:/\xc3\xbc\ncontent-length:2\n\n\xc3\xb1") + QByteArray(1, '\0')}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StompEncode, IgnoresAGivenContentLengthAndWritesTheTrueOne) {
    auto wire = encodeStompFrame(frame("SEND", {{"content-length", "999"}}, "abc"));
    EXPECT_EQ(wire, bytes("SEND\ncontent-length:3\n\nabc\0"));
}

TEST(StompEncode, RefusesLineBreaksInUnescapedHeaders) {
    EXPECT_THROW(encodeStompFrame(frame("CONNECT", {{"Authorization", "Bearer x\nlogin:evil"}})), StompEncodeError);
    EXPECT_THROW(encodeStompFrame(frame("CONNECT", {{"a:b", "c"}})), StompEncodeError);
    EXPECT_THROW(encodeStompFrame(frame("", {})), StompEncodeError);
}

struct DecodeCase {
    const char *name;
    QByteArray wire;
    std::vector<StompFrame> frames;
};

class StompDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(StompDecodeTest, DecodesInOnePiece) { EXPECT_EQ(decodeAll(GetParam().wire), GetParam().frames); }

TEST_P(StompDecodeTest, DecodesByteByByte) {
    StompDecoder decoder;
    std::vector<StompFrame> frames;
    for (char c : GetParam().wire)
        ASSERT_TRUE(decoder.feed(QByteArray(1, c), frames)) << decoder.error().toStdString();
    EXPECT_EQ(frames, GetParam().frames);
    EXPECT_EQ(decoder.bufferedBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StompDecodeTest,
    ::testing::Values(
        DecodeCase{"message_without_length",
                   bytes("MESSAGE\nsubscription:sub-0\ndestination:/user/queue/x\n\nhello\0"),
                   {frame("MESSAGE", {{"subscription", "sub-0"}, {"destination", "/user/queue/x"}}, "hello")}},
        DecodeCase{"length_lets_body_hold_nul",
                   bytes("MESSAGE\ncontent-length:3\n\na\0b\0"),
                   {frame("MESSAGE", {{"content-length", "3"}}, bytes("a\0b"))}},
        DecodeCase{"several_frames_with_heartbeats_between",
                   bytes("\n\r\nRECEIPT\nreceipt-id:r1\n\n\0\n\nERROR\nmessage:bad\n\n\0\r\n"),
                   {frame("RECEIPT", {{"receipt-id", "r1"}}), frame("ERROR", {{"message", "bad"}})}},
        DecodeCase{"crlf_line_endings", bytes("MESSAGE\r\na:b\r\n\r\nx\0"), {frame("MESSAGE", {{"a", "b"}}, "x")}},
        DecodeCase{
            "escaped_headers", bytes("MESSAGE\na\\cb:c\\\\d\\ne\\r\n\n\0"), {frame("MESSAGE", {{"a:b", "c\\d\ne\r"}})}},
        DecodeCase{"connected_is_not_unescaped",
                   bytes("CONNECTED\nserver:x\\cy\n\n\0"),
                   {frame("CONNECTED", {{"server", "x\\cy"}})}},
        DecodeCase{"repeated_header_first_wins_and_value_may_hold_colons",
                   bytes("MESSAGE\na:1\na:2\nt:x:y\n\n\0"),
                   {frame("MESSAGE", {{"a", "1"}, {"a", "2"}, {"t", "x:y"}})}},
        DecodeCase{"heartbeats_only", bytes("\n\n\r\n\n"), {}},
        DecodeCase{"crlf_end_of_headers_before_a_later_lf_lf",
                   bytes("A\r\nb:1\r\n\r\n\0B\n\n\0"),
                   {frame("A", {{"b", "1"}}), frame("B", {})}},
        DecodeCase{"lf_lf_end_of_headers_before_a_later_crlf",
                   bytes("A\nb:1\n\n\0B\r\n\r\n\0"),
                   {frame("A", {{"b", "1"}}), frame("B", {})}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StompDecode, FirstOfRepeatedHeadersWins) {
    auto frames = decodeAll(bytes("MESSAGE\na:1\na:2\n\n\0"));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].header("a"), QString("1"));
}

TEST(StompDecode, CountsHeartbeatsAndKeepsAPartialFrame) {
    StompDecoder decoder;
    std::vector<StompFrame> frames;
    ASSERT_TRUE(decoder.feed("\n\nMESSAGE\ncontent-length:4\n\nab", frames));
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(decoder.heartbeats(), 2);
    ASSERT_TRUE(decoder.feed(bytes("cd\0\nSEND\n\n\0"), frames));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].body, "abcd");
    EXPECT_EQ(frames[1].command, "SEND");
    EXPECT_EQ(decoder.heartbeats(), 3);
}

struct RejectCase {
    const char *name;
    QByteArray wire;
};

class StompRejectTest : public ::testing::TestWithParam<RejectCase> {};

TEST_P(StompRejectTest, FailsForGoodWithoutFrames) {
    StompDecoderLimits limits;
    limits.maxHeaderBytes = 64;
    limits.maxHeaderCount = 3;
    limits.maxBodyBytes = 16;
    StompDecoder decoder(limits);
    std::vector<StompFrame> frames;
    EXPECT_FALSE(decoder.feed(GetParam().wire, frames));
    EXPECT_TRUE(decoder.failed());
    EXPECT_FALSE(decoder.error().isEmpty());
    EXPECT_TRUE(frames.empty());
    // A failed decoder stays failed even for a valid frame.
    EXPECT_FALSE(decoder.feed(bytes("SEND\n\n\0"), frames));
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(decoder.bufferedBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Violations, StompRejectTest,
    ::testing::Values(RejectCase{"undefined_escape", bytes("MESSAGE\na:\\t\n\n\0")},
                      RejectCase{"escape_at_end", bytes("MESSAGE\na:\\\n\n\0")},
                      RejectCase{"header_without_colon", bytes("MESSAGE\nnocolon\n\n\0")},
                      RejectCase{"stray_carriage_return", bytes("\rX")},
                      RejectCase{"negative_length", bytes("MESSAGE\ncontent-length:-1\n\n\0")},
                      RejectCase{"garbage_length", bytes("MESSAGE\ncontent-length:1e3\n\n\0")},
                      RejectCase{"absurd_length", bytes("MESSAGE\ncontent-length:99999999999999999999\n\n")},
                      RejectCase{"length_over_limit", bytes("MESSAGE\ncontent-length:17\n\n")},
                      RejectCase{"missing_nul_after_length", bytes("MESSAGE\ncontent-length:1\n\nab")},
                      RejectCase{"body_over_limit_without_nul", QByteArray("SEND\n\n") + QByteArray(17, 'x')},
                      RejectCase{"headers_over_limit", QByteArray("SEND\na:") + QByteArray(64, 'x')},
                      RejectCase{"too_many_headers", bytes("SEND\na:1\nb:2\nc:3\nd:4\n\n\0")}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace cv
