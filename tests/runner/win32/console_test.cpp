/*
 * Checks when a console is attached or allocated, and that the C streams really write to a new
 * one. The first test replaces the system calls with a recorder and compares their order. The
 * second needs a real console, so it starts the test program again with an environment variable
 * that selects the child's branch, and takes the child's exit code as the result.
 */
#include "runner/win32/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <io.h>

#include "executable_path.h"
#include "recording_system_calls.h"
#include "runner/win32/stub_engine/stub_engine_control.h"
#include "window_test_support.h"

namespace cv::runner::win32 {
namespace {

using Calls = std::vector<std::string>;

// `parentConsole` and `debugger` are the answers the recorder gives; `calls` is the full sequence
// expected from them.
struct Case {
    const char *name;
    BOOL parentConsole;
    BOOL debugger;
    Calls calls;
};

TEST(ConsoleTest, UsesTheParentConsoleOrOneOfItsOwnOnlyUnderADebugger) {
    const Case cases[] = {
        {"started from a console", TRUE, FALSE, {"AttachConsole(parent)"}},
        {"started normally", FALSE, FALSE, {"AttachConsole(parent)", "IsDebuggerPresent"}},
        {"started under a debugger", FALSE, TRUE, {"AttachConsole(parent)", "IsDebuggerPresent", "AllocConsole"}},
    };
    for (const Case &c : cases) {
        CvStubEngineClearEvents();
        // A new recorder for each case, so that calls from the case before are not counted.
        testing::RecordingSystemCalls system;
        system.recorded().attachConsoleResult = c.parentConsole;
        system.recorded().debuggerPresent = c.debugger;
        attachParentOrDebugConsole();
        EXPECT_EQ(system.recorded().calls, c.calls) << c.name;
        // No console could be allocated: the streams are left alone.
        EXPECT_TRUE(testing::engineEventsStartingWith("resync").empty()) << c.name;
    }
}

// Runs in a child process of its own (the streams of this one stay put):
// the child frees its console, gets a new one and writes to it.
TEST(ConsoleTest, NewConsoleReceivesTheStandardStreams) {
    char child[8] = {};
    // Zero means that the variable is not set, so this is the parent, which goes on below.
    if (GetEnvironmentVariableA("CV_CONSOLE_TEST_CHILD", child, sizeof(child)) > 0) {
        // A process can have only one console, and allocating another fails while it still holds
        // an inherited one.
        FreeConsole();
        testing::RecordingSystemCalls system;
        system.recorded().realAllocConsole = true;
        attachDebugConsole();
        ASSERT_NE(GetConsoleWindow(), nullptr);
        EXPECT_GT(std::fprintf(stdout, "to the console\n"), 0);
        EXPECT_EQ(std::fflush(stdout), 0);
        EXPECT_GT(std::fprintf(stderr, "errors too\n"), 0);
        EXPECT_EQ(testing::engineEventsStartingWith("resync-output-streams").size(), 1u);
        return;
    }
    testing::ScopedEnvironment marker("CV_CONSOLE_TEST_CHILD", "1");
    const std::wstring program = testing::besideTestProgram(L"corvantis_windows_tests.exe");
    // The filter picks this same test in the child. The path is quoted because it may contain
    // spaces, and the string is not const because CreateProcessW may write to its command line
    // buffer.
    std::wstring commandLine = L"\"" + program + L"\" --gtest_filter=ConsoleTest.NewConsoleReceivesTheStandardStreams";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    // A child that hangs is ended with code 99. Whether that or STILL_ACTIVE is read below, it is
    // not zero and the test fails.
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
    DWORD exitCode = STILL_ACTIVE;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(exitCode, 0u);
}

} // namespace
} // namespace cv::runner::win32
