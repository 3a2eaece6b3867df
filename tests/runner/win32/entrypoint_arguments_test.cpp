/*
 * Checks how a raw Windows command line becomes a list of UTF-8 arguments. A table of literal
 * command lines goes through splitEntrypointArguments, and a second test looks at what
 * collectEntrypointArguments returns for the test process itself.
 */
#include "runner/win32/entrypoint_arguments.h"

#include <gtest/gtest.h>

namespace cv::runner::win32 {
namespace {

using Arguments = std::vector<std::string>;

struct Case {
    const char *name;
    const wchar_t *commandLine;
    Arguments arguments;
};

TEST(EntrypointArgumentsTest, SplitsLikeWindowsAndDropsTheProgramName) {
    const Case cases[] = {
        {"program only", L"corvantis.exe", {}},
        {"quoted program path", L"\"C:\\Program Files\\Corvantis\\corvantis.exe\"", {}},
        {"instance argument", L"corvantis.exe --instance=2", {"--instance=2"}},
        {"quoted argument keeps its space", L"corvantis.exe \"a b\" c", {"a b", "c"}},
        {"escaped quote", L"corvantis.exe \"say \\\"hi\\\"\"", {"say \"hi\""}},
        {"backslashes before a quote", L"corvantis.exe C:\\dir\\\\ x", {"C:\\dir\\\\", "x"}},
        {"non-ascii",
         L"corvantis.exe Gr\u00fc\u00dfe \xD83D\xDE00",
         {"Gr\xc3\xbc\xc3\x9f"
          "e",
          "\xf0\x9f\x98\x80"}},
        {"broken utf-16 keeps its place", L"corvantis.exe a \xD800 b", {"a", "", "b"}},
        {"empty quoted argument", L"corvantis.exe \"\" x", {"", "x"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(splitEntrypointArguments(c.commandLine), c.arguments) << c.name;
}

TEST(EntrypointArgumentsTest, OwnCommandLineNeverIncludesTheProgramName) {
    // The test program is started with gtest options at most.
    for (const std::string &argument : collectEntrypointArguments())
        EXPECT_EQ(argument.find("corvantis_windows_tests"), std::string::npos) << argument;
}

} // namespace
} // namespace cv::runner::win32
