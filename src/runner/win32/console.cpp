/*
 * Connects the process to a console and redirects the C, C++ and engine output streams to a newly
 * opened one.
 */
#include "runner/win32/console.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iostream>

#include "runner/win32/engine_api.h"
#include "runner/win32/system_calls.h"

namespace cv::runner::win32 {

namespace {
// Fallback when the stream cannot be reopened: the descriptor writes to the
// console's standard output handle.
void duplicateStandardOutput(int descriptor) {
    // A process without a standard output has a null handle here, and the descriptor is then left
    // as it was.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
    const int outputDescriptor = _open_osfhandle(reinterpret_cast<intptr_t>(output), _O_TEXT);
    if (outputDescriptor < 0) return;
    _dup2(outputDescriptor, descriptor);
}

void reopenOnConsole(FILE *stream, int descriptor) {
    FILE *reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0) duplicateStandardOutput(descriptor);
}
} // namespace

void attachParentOrDebugConsole() {
    // The debugger is asked about only after attaching has failed, so a parent's console wins.
    if (!systemCalls().attachConsole(ATTACH_PARENT_PROCESS) && systemCalls().isDebuggerPresent()) attachDebugConsole();
}

void attachDebugConsole() {
    // Allocation also fails when the process already has a console; its streams are then not
    // touched.
    if (!systemCalls().allocConsole()) return;
    reopenOnConsole(stdout, 1);
    reopenOnConsole(stderr, 2);
    // The C++ and engine streams are synchronised last, once stdout and stderr have their new
    // destination.
    std::ios::sync_with_stdio();
    CvEngineResyncOutputStreams();
}

} // namespace cv::runner::win32
