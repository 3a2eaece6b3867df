/*
 * Checks that malformed JSON is rejected with an error that names the problem without quoting the
 * input, and that nesting is bounded. Each malformed text goes through both tryParseJson(), which
 * must come back empty, and parseJson(), which must throw. The depth test covers the other side of
 * the bound, where documents must survive reading and writing unchanged.
 */
#include <gtest/gtest.h>
#include <ostream>

#include "util/json.h"

namespace cv {
namespace {

// For example, nested(2, "[", "]") gives "[[]]". With an object opener the innermost key is left
// without a value.
QByteArray nested(int levels, const char *open, const char *close) {
    return QByteArray(open).repeated(levels) + QByteArray(close).repeated(levels);
}

struct MalformedCase {
    const char *name;
    QByteArray text;
    // The input's part that must never appear in the error.
    const char *secret;
    // A word of the error's kind that must appear.
    const char *kind;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MalformedCase &c, std::ostream *out) { *out << c.name; }

class MalformedJson : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedJson, ErrorTellsWhereAndWhatButNeverTheInput) {
    const auto &c = GetParam();
    EXPECT_FALSE(tryParseJson(c.text).has_value());
    try {
        parseJson(c.text);
        // Reached only if parseJson() returned; FAIL() leaves the test by returning, so the catch
        // below does not see it.
        FAIL() << "parsed";
    } catch (const JsonTypeError &error) {
        const std::string what = error.what();
        EXPECT_EQ(what.find(c.secret), std::string::npos) << what;
        EXPECT_NE(what.find(c.kind), std::string::npos) << what;
    }
}

// The depth cases go one level past the bound. The nested objects also lack an innermost value,
// but the depth error has to come first, since the parser meets the extra level before that gap.
INSTANTIATE_TEST_SUITE_P(
    Texts, MalformedJson,
    ::testing::Values(
        MalformedCase{"Truncated", "{", "{", "unexpected end of input"},
        MalformedCase{"UnclosedText", R"({"refresh_token":"s3cr3t-refresh)", "s3cr3t", "missing closing quote"},
        MalformedCase{"ControlCharacterInText", "{\"k\":\"s3cr3t\nmore\"}", "s3cr3t", "control character"},
        MalformedCase{"BadEscape", R"(["s3cr3t\u12zz"])", "s3cr3t", "at byte"},
        MalformedCase{"TextWithoutQuotes", "hello s3cr3t", "hello", "invalid literal"},
        MalformedCase{"TrailingText", R"({"a":1} s3cr3t)", "s3cr3t", "at byte"},
        MalformedCase{"NumberOverflow", "[1e99999]", "99999", "number out of range"},
        MalformedCase{"TooDeepArrays", nested(kMaxJsonDepth + 1, "[", "]"), "[[", "nested deeper"},
        MalformedCase{"TooDeepObjects", nested(kMaxJsonDepth + 1, "{\"s3cr3t\":", "}"), "s3cr3t", "nested deeper"},
        // Far beyond what writing or walking the document could recurse through.
        MalformedCase{"HugeNesting", nested(100'000, "[", "]"), "[[", "nested deeper"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(JsonDepth, DocumentsUpToTheBoundAreReadAndWritten) {
    const QByteArray arrays = nested(kMaxJsonDepth, "[", "]");
    EXPECT_EQ(dumpJson(parseJson(arrays)), arrays);
    // The replacement fills the innermost gap with an empty object, which is itself the last
    // level. With a bound of 3, two levels {"a":{"a":}} become {"a":{"a":{}}}.
    const QByteArray objects = nested(kMaxJsonDepth - 1, "{\"a\":", "}").replace("{\"a\":}", "{\"a\":{}}");
    EXPECT_EQ(dumpJson(parseJson(objects)), objects);
    EXPECT_TRUE(tryParseJson(arrays).has_value());
}

} // namespace
} // namespace cv
