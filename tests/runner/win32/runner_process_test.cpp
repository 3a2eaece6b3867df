// corvantis.exe started as a process of its own, with the stub engine beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "executable_path.h"
#include "window_test_support.h"

namespace cv::runner::win32 {
namespace {

using testing::ScopedEnvironment;

// What one start of the program left behind. If the process could not be created, exitCode keeps
// STILL_ACTIVE and events stays empty, so the caller's checks fail.
struct ProgramRun {
    DWORD exitCode = STILL_ACTIVE;
    std::vector<std::string> events;
};

// Starts corvantis.exe, waits for it and returns its exit code and the stub engine's events. These
// arise in another process, so they come back through a temporary log file. Arguments are appended
// straight after the quoted program path and must therefore be empty or begin with a space.
ProgramRun runProgram(const std::wstring &arguments) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    wchar_t logPath[MAX_PATH] = {};
    // With 0 as the number, this call also creates the file, which reserves the name.
    GetTempFileNameW(folder, L"cvs", 0, logPath);
    // One UTF-16 unit takes at most 3 bytes in UTF-8.
    char logPathUtf8[MAX_PATH * 3] = {};
    WideCharToMultiByte(CP_UTF8, 0, logPath, -1, logPathUtf8, sizeof(logPathUtf8), nullptr, nullptr);
    // Must be set before the process is created, as the child receives its copy of the environment
    // at that moment.
    ScopedEnvironment log("CV_STUB_ENGINE_LOG", logPathUtf8);

    const std::wstring program = testing::besideTestProgram(L"corvantis.exe");
    // CreateProcessW may write into the command line, so it needs a mutable string.
    std::wstring commandLine = L"\"" + program + L"\"" + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ProgramRun run;
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return run;
    // A run that hangs is ended after 30 seconds with code 99, which no case expects.
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    std::ifstream file(logPath);
    // Lines about plugin registration are left out, so the expected sequence does not depend on
    // which plugins are registered.
    for (std::string line; std::getline(file, line);)
        if (line.rfind("registrar", 0) != 0 && line.rfind("unavailable", 0) != 0) run.events.push_back(line);
    DeleteFileW(logPath);
    return run;
}

struct Case {
    const char *name;
    const wchar_t *arguments;
    const char *failure;
    DWORD exitCode;
    std::string passedArguments;
};

TEST(RunnerProcessTest, HandsOnTheArgumentsAndEndsWithTheExitCode) {
    const Case cases[] = {
        {"no arguments", L"", "", 0, "args=[]"},
        {"instance argument arrives unchanged", L" --instance=7", "", 0, "args=[--instance=7]"},
        {"non-ascii and quoted", L" Gr\u00fc\u00dfe \"a b\"", "", 0,
         "args=[Gr\xc3\xbc\xc3\x9f"
         "e|a b]"},
        {"engine without a view", L" x", "view", 1, "args=[x]"},
    };
    for (const Case &c : cases) {
        ScopedEnvironment quit("CV_STUB_ENGINE_QUIT_AFTER_FIRST_FRAME", "1");
        // An empty value reads as no failure in the stub.
        ScopedEnvironment fail("CV_STUB_ENGINE_FAIL", c.failure);
        const ProgramRun run = runProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        ASSERT_FALSE(run.events.empty()) << c.name;
        // The create line also holds the size and paths; only the part from args= on is compared
        // with the table.
        const std::string &create = run.events.front();
        EXPECT_EQ(create.substr(create.find("args=")), c.passedArguments) << c.name;
        // Only a successful run goes through the full sequence. The change from hidden to visible
        // between the two frame lines shows that the window appears during the next-frame
        // callback.
        if (c.exitCode == 0) {
            EXPECT_EQ(run.events,
                      (std::vector<std::string>{create, "next-frame-callback", "redraw", "frame window=hidden",
                                                "after-frame window=visible", "destroy"}))
                << c.name;
        }
    }
}

} // namespace
} // namespace cv::runner::win32
