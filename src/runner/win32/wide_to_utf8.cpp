/*
 * Converts in two passes, first measuring and then writing into a string of exactly that size.
 */
#include "runner/win32/wide_to_utf8.h"

#include <cwchar>
#include <windows.h>

namespace cv::runner::win32 {

std::string wideToUtf8(const wchar_t *text) {
    if (!text) return {};
    // Length -1 counts the terminator too: "é" measures 3, leaving 2 bytes of text. Failure
    // returns 0 and empty text 1, so both end at the size check below.
    const int withTerminator =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    const int size = withTerminator - 1;
    if (size <= 0) return {};
    std::string result(static_cast<size_t>(size), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(std::wcslen(text)),
                                            result.data(), size, nullptr, nullptr);
    if (written == 0) return {};
    return result;
}

} // namespace cv::runner::win32
