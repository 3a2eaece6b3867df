/*
 * Checks wideToUtf8 against a table: null and empty text give an empty string, valid UTF-16 is
 * converted, and one lone surrogate empties the whole result. So D83D DE00 becomes the bytes F0 9F
 * 98 80, while "abc" followed by D83D alone gives nothing, not "abc".
 */
#include "runner/win32/wide_to_utf8.h"

#include <gtest/gtest.h>

namespace cv::runner::win32 {
namespace {

struct Case {
    const char *name;
    const wchar_t *wide;
    std::string utf8;
};

TEST(WideToUtf8Test, ConvertsValidTextAndRefusesBrokenText) {
    // Some literals are split because a following letter such as e or b would be read as one more
    // hex digit of the escape.
    const Case cases[] = {
        {"null", nullptr, ""},
        {"empty", L"", ""},
        {"ascii", L"--instance=2", "--instance=2"},
        {"latin", L"Gr\u00fc\u00dfe",
         "Gr\xc3\xbc\xc3\x9f"
         "e"},
        {"surrogate pair", L"\xD83D\xDE00", "\xf0\x9f\x98\x80"},
        {"embedded space", L"a b", "a b"},
        {"lone high surrogate",
         L"a\xD800"
         L"b",
         ""},
        {"lone low surrogate", L"\xDC00", ""},
        {"high surrogate at end", L"abc\xD83D", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wideToUtf8(c.wide), c.utf8) << c.name;
}

} // namespace
} // namespace cv::runner::win32
