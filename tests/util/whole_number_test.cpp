/*
 * Feeds a table of strings to parseWholeNumber and checks each result, where nullopt means the
 * whole text is refused instead of read up to the first bad character.
 */
#include "util/whole_number.h"

#include <gtest/gtest.h>

namespace cv {
namespace {

// Leading zeros stay decimal, and one past the qint64 maximum must be refused, not wrapped.
TEST(WholeNumber, ReadsSignedDecimalAndHexadecimalAndRejectsTheRest) {
    const struct {
        const char *text;
        std::optional<qint64> expected;
    } cases[] = {
        {"42", 42},
        {"+7", 7},
        {"-15", -15},
        {"0x1F", 31},
        {"0XfF", 255},
        {"-0x10", -16},
        {"007", 7},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", std::nullopt},
        {"0x", std::nullopt},
        {"", std::nullopt},
        {" 4", std::nullopt},
        {"4 ", std::nullopt},
        {"1.5", std::nullopt},
        {"--1", std::nullopt},
        {"0x1G", std::nullopt},
        {"12abc", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseWholeNumber(QString::fromLatin1(c.text)), c.expected) << c.text;
}

} // namespace
} // namespace cv
