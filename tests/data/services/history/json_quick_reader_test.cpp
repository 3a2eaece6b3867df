#include <gtest/gtest.h>

#include <string>

#include "data/services/history/json_quick_reader.h"

namespace cv {
namespace {

std::optional<Json> quick(const std::string &text) {
    return json_quick_reader::read(text.data(), text.data() + text.size());
}

Json full(const std::string &text) { return Json::parse(text, nullptr, false); }

// What the stored lists hold is read by the quick reader itself, and read as
// the full parser reads it (same values, same number kinds, same key order).
TEST(JsonQuickReader, ReadsPlainJsonAsTheFullParserDoes) {
    const std::string texts[] = {
        R"({})",
        R"( {"a" : 1 ,"b":[ ],"c":{ }} )",
        R"({"id":"1","content":"quote \" backslash \\ slash \/ tab \t nl \n cr \r bs \b ff \f","n":null})",
        R"({"t":true,"f":false,"i":0,"neg":-42,"big":999999999999999999,"small":-999999999999999999})",
        R"({"reply_to":{"id":"7","content":"x"},"reactions":[{"emoji":"👍","user":"u"},[1,[2,[]]]]})",
        "{\"u\":\"\xC3\xBC \xE2\x82\xAC \xED\x9F\xBF \xEE\x80\x80 \xF0\x9F\x99\x82 \xF4\x8F\xBF\xBF\"}",
        "{\"z\":1,\"a\":2}",
        "\t\n\r {\"k\":\"\"}\r\n",
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        const std::optional<Json> read = quick(text);
        ASSERT_TRUE(read.has_value());
        const Json expected = full(text);
        EXPECT_EQ(*read, expected);
        EXPECT_EQ(read->dump(), expected.dump()) << "same key order and number kinds";
    }
}

// Everything else goes to the full parser: what it rejects, and what the
// quick reader leaves to it (\u escapes, fractions, exponents, long or odd
// numbers, repeated keys, deep nesting, a byte order mark).
TEST(JsonQuickReader, LeavesEverythingElseToTheFullParser) {
    const std::string texts[] = {
        "",
        " ",
        R"({"a":1} {"b":2})",
        R"({"a":1}x)",
        R"({"a":1,})",
        R"({,"a":1})",
        R"({"a" 1})",
        R"({a:1})",
        R"({"a":[1,]})",
        R"({"a":[1 2]})",
        R"({"a":tru})",
        R"({"a":nul})",
        R"({"a":01})",
        R"({"a":-})",
        R"({"a":-0})",
        R"({"a":1.5})",
        R"({"a":1e3})",
        R"({"a":1E3})",
        R"({"a":1234567890123456789})",
        R"({"a":+1})",
        R"({"a":"\u00fc"})",
        R"({"a":"\ud83d\ude42"})",
        R"({"a":"\x"})",
        R"({"a":"unterminated})",
        R"({"a":"ends in a backslash\"})",
        "{\"a\":\"raw\x01control\"}",
        "{\"a\":\"raw\ttab\"}",
        R"({"a":1,"a":2})",
        "{\"a\":\"\xC3\x28\"}",         // bad continuation
        "{\"a\":\"\xC0\x80\"}",         // overlong
        "{\"a\":\"\xE0\x80\xAF\"}",     // overlong
        "{\"a\":\"\xED\xA0\x80\"}",     // a surrogate
        "{\"a\":\"\xF4\x90\x80\x80\"}", // past U+10FFFF
        "{\"a\":\"\xF5\x80\x80\x80\"}",
        "{\"a\":\"\xF0\x9F\x99\"}", // cut short
        "{\"a\":\"\x80\"}",
        "\xEF\xBB\xBF{}",
        "{\"a\":1}\xC3",
        std::string(40, '[') + std::string(40, ']'),
        "{\"a\":" + std::string(40, '[') + std::string(40, ']') + "}",
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(quick(text).has_value());
    }
}

} // namespace
} // namespace cv
