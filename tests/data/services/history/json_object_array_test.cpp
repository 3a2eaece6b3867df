/*
 * Holds the reader and writer of object arrays to the whole-text parser: texts both should accept
 * must give equal values, and texts that are not exactly one array of objects must throw
 * JsonTypeError. Small texts run through tables of cases. One generated list passes the size
 * threshold, so that parsing in slices is checked for order and for failure too.
 */
#include <gtest/gtest.h>

#include "data/services/history/json_object_array.h"

namespace cv {
namespace {

TEST(JsonObjectArray, ReadsWhatTheWholeTextParserReads) {
    const char *texts[] = {
        "[]",
        " \n[ ]\t",
        R"([{}])",
        R"([{"a":"x,y]}"},{"b":"quote \" and \\","c":[1,[2,{"d":3}]]}])",
        " [ {\"a\" : 1} , {\"b\":null}\n] ",
        R"([{"t":"\u00fc\ud83d\ude42","u":"ü🙂"}])",
        R"([{"a":"ends in a backslash \\"},{"b":"\\\"]},{"}])",
        // Left by the quick reader to the full parser, element by element.
        R"([{"a":1.5,"b":-0,"c":1e3,"d":12345678901234567890},{"e":"\u00fc\u0001"}])",
        R"([{"a":1,"a":2},{"deep":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}])",
        "\xEF\xBB\xBF[{\"after\":\"a byte order mark\"}]",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const Json whole = parseJson(text);
        const std::vector<Json> read = json_object_array::parse(text);
        // The parsed array is spread into a vector because parse returns one Json per element. The
        // next check goes the other way: the text dump makes must parse to the same array.
        EXPECT_EQ(read, std::vector<Json>(whole.begin(), whole.end()));
        EXPECT_EQ(parseJson(json_object_array::dump(read)), whole);
    }
}

TEST(JsonObjectArray, RejectsEverythingButAnArrayOfObjects) {
    const char *texts[] = {
        "",
        "{}",
        "[",
        "[{}",
        "[{},]",
        "[,{}]",
        "[{},,{}]",
        "[{} {}]",
        "[{}] x",
        "[{}]]",
        "[1]",
        "[{}, \"x\"]",
        "[{\"a\":}]",
        "[{\"a\":1]",
        "[{}}]",
        "[{\"a\":\"\xC3\x28\"}]",
        "[{\"a\":\"unterminated}]",
        "[{}\xC3]",
        "[\xEF\xBB\xBF{}]",
        "[{},\xEF\xBB\xBF{}]",
        "[{\"a\":\"\xC0\x80\"}]",
        "[{\"a\":\"\xED\xA0\x80\"}]",
        "[{\"a\":\"raw\x01control\"}]",
        "[{\"a\":1.}]",
        "[{\"a\":-01}]",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        EXPECT_THROW(json_object_array::parse(text), JsonTypeError);
    }
}

// Large texts are parsed in slices on several threads: same result, and a
// bad element anywhere still fails the whole text.
TEST(JsonObjectArray, LargeArraysReadInSlicesKeepOrderAndFailWhole) {
    std::vector<Json> messages;
    // The 80-character texts alone come to 400,000 bytes, and each id is different, so a lost or
    // swapped slice breaks the equality below.
    for (int i = 0; i < 5000; ++i)
        messages.push_back(Json{{"id", std::to_string(i)}, {"text", std::string(80, char('a' + i % 26))}});
    const QByteArray text = json_object_array::dump(messages);
    ASSERT_GT(text.size(), json_object_array::kParallelThreshold);
    EXPECT_EQ(json_object_array::parse(text), messages);

    for (int bad : {0, 2500, 4999}) {
        SCOPED_TRACE(bad);
        std::vector<Json> damaged = messages;
        // An array in place of an object keeps the text valid JSON, so only the check of the
        // element's type can reject it.
        damaged[bad] = Json::array({1});
        EXPECT_THROW(json_object_array::parse(json_object_array::dump(damaged)), JsonTypeError);
    }
}

} // namespace
} // namespace cv
