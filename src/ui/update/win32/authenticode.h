#pragma once
// The Authenticode check of a downloaded installer, in plain Windows calls.

#include <windows.h>

#include <string>

namespace cv::update::win32 {

// True when the file's embedded signature is valid (whole chain, revocation
// checked) and its signer's display name is exactly `publisher`. An empty
// name never matches: a signer whose name cannot be read is refused.
bool isSignedBy(const std::wstring &path, const std::wstring &publisher);

// The Authenticode verdict alone.
bool hasValidSignature(const std::wstring &path);

// The display name of the file's signer; "" when there is no embedded
// signature or it cannot be read.
std::wstring signerName(const std::wstring &path);

// WinVerifyTrust, replaceable by tests: wine does not check a signature's
// chain, so a test supplies the verdict and sees the call.
using VerifyTrustCall = LONG(WINAPI *)(HWND window, GUID *action, LPVOID data);
VerifyTrustCall &verifyTrustCall();

} // namespace cv::update::win32
