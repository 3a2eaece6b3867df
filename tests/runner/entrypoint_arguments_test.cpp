/*
 * Tests the conversion of raw command-line bytes to QString. A table feeds argumentFromUtf8 valid
 * and malformed UTF-8, where one bad sequence empties the whole argument, and two further tests
 * check how collectEntrypointArguments builds its list from argc and argv.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <vector>

#include "runner/entrypoint_arguments.h"

namespace cv::runner {
namespace {

struct ArgumentCase {
    const char *name;
    QByteArray bytes;
    QString expected;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ArgumentCase &value, std::ostream *out) { *out << value.name; }

class ArgumentFromUtf8 : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentFromUtf8, ConvertsOrEmpties) {
    const QString text = argumentFromUtf8(GetParam().bytes);
    EXPECT_EQ(text, GetParam().expected);
    // QString equality treats null and empty as the same, so the comparison above cannot tell them
    // apart. This one rejects a null result where the expected string is not null.
    EXPECT_FALSE(text.isNull() && !GetParam().expected.isNull());
}

// The malformed rows sit at the edges of UTF-8: C0 AF would decode to 0x2F, a slash that needs one
// byte; ED A0 80 to the surrogate 0xD800; F4 90 80 80 to 0x110000, one past the last code point.
// The literals are split before "e" because a hex escape would otherwise swallow that letter as
// another digit.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentFromUtf8,
    ::testing::Values(ArgumentCase{"ascii", "--instance=demo", QStringLiteral("--instance=demo")},
                      ArgumentCase{"empty", "", QString()},
                      ArgumentCase{"two_byte",
                                   "gr\xc3\xbc\xc3\x9f"
                                   "e",
                                   QString::fromUtf8("grüße")},
                      ArgumentCase{"four_byte_emoji", "\xf0\x9f\x98\x80", QString::fromUtf8("😀")},
                      ArgumentCase{"byte_order_mark_kept", "\xef\xbb\xbfx", QString(QChar(0xFEFF)) + QLatin1Char('x')},
                      ArgumentCase{"lone_continuation_byte", "a\x80z", QString()},
                      ArgumentCase{"invalid_lead_byte", "\xff", QString()},
                      ArgumentCase{"overlong_slash", "\xc0\xaf", QString()},
                      ArgumentCase{"encoded_surrogate", "\xed\xa0\x80", QString()},
                      ArgumentCase{"beyond_unicode", "\xf4\x90\x80\x80", QString()},
                      ArgumentCase{"truncated_sequence", "ok\xe2\x82", QString()},
                      ArgumentCase{"latin1_umlaut",
                                   "gr\xfc\xdf"
                                   "e",
                                   QString()}),
    [](const ::testing::TestParamInfo<ArgumentCase> &info) { return std::string(info.param.name); });

// The invalid second argument stays in the list as an empty string, so "café" keeps index 2
// instead of moving up to 1.
TEST(CollectEntrypointArguments, SkipsProgramNameAndKeepsPositions) {
    const char *argv[] = {"/opt/corvantis/corvantis", "--instance=demo", "\xff\xfe", "caf\xc3\xa9", nullptr};
    const QStringList arguments = collectEntrypointArguments(4, argv);
    EXPECT_EQ(arguments, (QStringList{"--instance=demo", QString(), QString::fromUtf8("café")}));
}

TEST(CollectEntrypointArguments, NoArgumentsGiveEmptyList) {
    const char *argv[] = {"corvantis", nullptr};
    EXPECT_TRUE(collectEntrypointArguments(1, argv).isEmpty());
    // With a count of 0 there is not even a program name to skip, and the list must still be
    // empty.
    EXPECT_TRUE(collectEntrypointArguments(0, argv).isEmpty());
}

} // namespace
} // namespace cv::runner
