/*
 * Checks the conversions between bytes or values and text: Base64, SHA-256, JSON and ISO 8601
 * times. Most tests compare against fixed texts, while the Base64 decoder is also compared with
 * Qt's own over generated inputs. Malformed Base64 and dates give an empty optional, whereas the
 * OrThrow decoder and the JSON readers throw.
 */
#include <gtest/gtest.h>

#include "util/date_time.h"
#include "util/encoding.h"
#include "util/json.h"

using namespace cv;

TEST(Encoding, Base64AndBase64Url) {
    // The explicit length is needed because the third byte is zero and would end a C string early.
    const QByteArray bytes("\xfb\xff\x00\x10", 4);
    EXPECT_EQ(toBase64(bytes), "+/8AEA==");
    // The URL form swaps "+" and "/" for "-" and "_" and drops the padding.
    EXPECT_EQ(toBase64Url(bytes), "-_8AEA");
    EXPECT_EQ(fromBase64("+/8AEA==").value(), bytes);
    EXPECT_EQ(fromBase64Url("-_8AEA").value(), bytes);
    EXPECT_FALSE(fromBase64("+/8A!A==").has_value());
    EXPECT_THROW(fromBase64OrThrow("@@@"), std::invalid_argument);
}

// The one-pass decoder must accept exactly what Qt's strict decoder accepts,
// with the same bytes: every length, padded or not, and texts spoilt in the
// ways a damaged entry or a hostile peer could spoil them.
TEST(Encoding, Base64ReadsLikeQtsStrictDecoder) {
    QStringList texts = {"",  "=",    "==",   "====", "A===",    "AA=A",  "AAA",       "AA",
                         "A", "QR==", "QUI=", "QUJD", "QUJD===", "Q UJD", "\u00e9AAA", "\u20acAAA"};
    // Lengths 0 to 40 cover every remainder modulo 3, and so every amount of padding, both short
    // and over many groups.
    for (int length = 0; length <= 40; ++length) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i)
            bytes[i] = char(i * 37 + length * 11);
        const QString text = toBase64(bytes);
        // Besides the correct text, this adds one without padding, one with an extra "=" and one
        // that lacks its last character.
        texts << text << QString(text).remove(u'=') << text + "=" << text.left(text.size() - 1);
        // Puts each bad character at the start, middle and end. "-" and "_" are valid only in the
        // URL alphabet, and the euro sign lies outside Latin-1. An empty text is skipped, as its
        // last position would be -1.
        for (const QString &bad : {QStringLiteral("!"), QStringLiteral("-"), QStringLiteral("_"), QStringLiteral("="),
                                   QStringLiteral("\u00e9"), QStringLiteral("\u20ac")})
            for (qsizetype at : {qsizetype(0), text.size() / 2, text.size() - 1})
                if (!text.isEmpty()) texts << QString(text).replace(at, 1, bad);
    }
    for (const QString &text : texts) {
        // Qt's result converts to false when decoding was aborted, which becomes the empty
        // optional expected below.
        const auto qt = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        const std::optional<QByteArray> expected = qt ? std::optional(qt.decoded) : std::nullopt;
        EXPECT_EQ(fromBase64(text), expected) << text.toStdString();
        // The byte version must agree with the text version on the same input.
        EXPECT_EQ(fromBase64Bytes(text.toLatin1()), expected) << text.toStdString();
    }
}

TEST(Encoding, Sha256Hex) {
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Json, KeepsKeyOrderAndReadsStrictly) {
    Json object;
    object["zeta"] = 1;
    object["alpha"] = QString("a");
    // "zeta" stays ahead of "alpha": keys keep the order of insertion and are not sorted.
    EXPECT_EQ(dumpJson(object), R"({"zeta":1,"alpha":"a"})");

    const Json record = parseJson(R"({"name":"x","age":"7","id":12,"flag":null})");
    EXPECT_EQ(json::string(record, "name"), "x");
    EXPECT_EQ(json::string(record, "missing", "dflt"), "dflt");
    // A null flag reads as false instead of throwing.
    EXPECT_FALSE(json::boolean(record, "flag"));
    // The text "7" is not converted to a number.
    EXPECT_THROW(json::integer(record, "age"), JsonTypeError);
    // An id may be a number or a text; both come back as text, while null gives nothing.
    EXPECT_EQ(json::idText(record, "id").value(), "12");
    EXPECT_EQ(json::idText(record, "name").value(), "x");
    EXPECT_FALSE(json::idText(record, "flag").has_value());
    EXPECT_THROW(parseJson("{"), JsonTypeError);
}

struct IsoCase {
    const char *text;
    bool valid;
    bool utc;
    // Null where there is no UTC form to compare, which is the case for local times and for
    // invalid texts.
    const char *utcIso; // expected UTC rendering
};

class DateTimeParse : public ::testing::TestWithParam<IsoCase> {};

TEST_P(DateTimeParse, ParsesAndRenders) {
    const auto &c = GetParam();
    auto parsed = DateTime::parse(c.text);
    ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
    // Nothing was parsed for these, so the optional must not be read below.
    if (!c.valid) return;
    EXPECT_EQ(parsed->isUtc(), c.utc);
    if (c.utcIso) {
        EXPECT_EQ(parsed->toUtc().toIso8601(), c.utcIso);
    }
}

// Offsets are taken out of the time: 16:05:09+02:00 becomes 14:05:09 UTC, and 14:05:09.5-0130
// becomes 15:35:09.500. Fractions are written with three digits, or six when microseconds are
// present, and a seventh digit is cut off, not rounded. A text without a zone is valid but not
// UTC.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateTimeParse,
    ::testing::Values(IsoCase{"2026-03-01T14:05:09.123Z", true, true, "2026-03-01T14:05:09.123Z"},
                      IsoCase{"2026-03-01T14:05:09Z", true, true, "2026-03-01T14:05:09.000Z"},
                      IsoCase{"2026-03-01T14:05:09.123456Z", true, true, "2026-03-01T14:05:09.123456Z"},
                      IsoCase{"2026-03-01T14:05:09.1234567Z", true, true, "2026-03-01T14:05:09.123456Z"},
                      IsoCase{"2026-03-01T16:05:09+02:00", true, true, "2026-03-01T14:05:09.000Z"},
                      IsoCase{"2026-03-01 14:05:09.5-0130", true, true, "2026-03-01T15:35:09.500Z"},
                      IsoCase{"2026-03-01T14:05:09", true, false, nullptr}, IsoCase{"2026-03-01", true, false, nullptr},
                      IsoCase{"2026-13-01T00:00:00Z", false, false, nullptr},
                      IsoCase{"yesterday", false, false, nullptr}, IsoCase{"", false, false, nullptr}));

TEST(DateTime, LocalTimesRenderWithoutZoneAndRoundTrip) {
    const auto local = DateTime::parse("2026-03-01T14:05:09.123").value();
    EXPECT_EQ(local.toIso8601(), "2026-03-01T14:05:09.123");
    // Adding 7 microseconds to .123 gives .123007, which forces the six-digit form; false marks
    // the value as local.
    const auto micro = DateTime::fromMicros(local.micros() + 7, false);
    EXPECT_EQ(micro.toIso8601(), "2026-03-01T14:05:09.123007");
    EXPECT_EQ(DateTime::parse(micro.toIso8601())->micros(), micro.micros());
}
