/*
 * Builds the full path of a file in the running test program's own folder, whatever the working
 * directory is.
 */
#include "executable_path.h"

#include <windows.h>

namespace cv::runner::win32::testing {

std::wstring besideTestProgram(const wchar_t *fileName) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // The + 1 keeps the separator; if none is found, npos + 1 wraps to 0 and the bare file name
    // remains.
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + fileName;
}

} // namespace cv::runner::win32::testing
