/*
 * Checks that a file is accepted only with a trusted signature and the exact name of the expected
 * publisher. The system's trust call sits behind a replaceable function pointer, which
 * FakeVerifyTrust swaps to supply a verdict and record the arguments. Reading the signer's name is
 * not faked, so the tests need real files beside the test program: one signed by the build and one
 * unsigned. A third name stands for a file that must not exist.
 */
#include "ui/update/win32/authenticode.h"

#include <windows.h>

// clang-format off
#include <softpub.h>
#include <wintrust.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace cv::update::win32 {
namespace {

constexpr const wchar_t *kTestPublisher = L"Corvantis Test Publisher";

// Keeps the path up to and including its last separator. If there were none, npos + 1 wraps to 0
// and the bare file name remains.
std::wstring besideTestProgram(const wchar_t *fileName) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + fileName;
}

// Signed by the build with a self-signed certificate of the test publisher.
std::wstring selfSignedFile() { return besideTestProgram(L"signed_by_test_publisher.exe"); }
std::wstring unsignedFile() { return besideTestProgram(L"corvantis.exe"); }
std::wstring missingFile() { return besideTestProgram(L"no_such_installer.exe"); }

// Copies the checked values out of the call, because the structure passed to it belongs to the
// caller and need not outlive the call.
struct TrustCall {
    bool genericVerifyAction;
    DWORD stateAction;
    DWORD revocationChecks;
    DWORD uiChoice;
    std::wstring path;
};

// Wine accepts any well-formed signature, trusted root or not; the verdict
// of Windows is supplied here and the calls are recorded.
class FakeVerifyTrust {
public:
    // The current pointer is saved before it is replaced, and the destructor puts it back. Verdict
    // and records are static because the system's signature has no room for a context, so two
    // instances must not overlap.
    explicit FakeVerifyTrust(LONG verdict) : _saved(verifyTrustCall()) {
        _verdict = verdict;
        _calls.clear();
        verifyTrustCall() = &_call;
    }
    ~FakeVerifyTrust() { verifyTrustCall() = _saved; }
    // A copy would restore the saved pointer a second time, possibly over a newer replacement.
    FakeVerifyTrust(const FakeVerifyTrust &) = delete;
    FakeVerifyTrust &operator=(const FakeVerifyTrust &) = delete;

    static const std::vector<TrustCall> &calls() { return _calls; }

private:
    static LONG WINAPI _call(HWND, GUID *action, LPVOID data) {
        GUID generic = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        const auto *trust = static_cast<const WINTRUST_DATA *>(data);
        _calls.push_back(TrustCall{std::memcmp(action, &generic, sizeof(GUID)) == 0, trust->dwStateAction,
                                   trust->fdwRevocationChecks, trust->dwUIChoice, trust->pFile->pcwszFilePath});
        // The chosen verdict answers the verify call; the call that closes the state succeeds
        // regardless.
        return trust->dwStateAction == WTD_STATEACTION_VERIFY ? _verdict : ERROR_SUCCESS;
    }

    static inline LONG _verdict = ERROR_SUCCESS;
    static inline std::vector<TrustCall> _calls;
    VerifyTrustCall _saved;
};

struct Case {
    const char *name;
    LONG verdict;
    std::wstring path;
    std::wstring publisher;
    bool accepted;
};

TEST(AuthenticodeTest, AcceptsOnlyATrustedSignatureOfThePublisher) {
    // The last two rows have an empty signer name and an empty publisher, which would be equal in
    // a plain comparison. They must be refused even though the trust verdict is success.
    const Case cases[] = {
        {"trusted, the publisher", ERROR_SUCCESS, selfSignedFile(), kTestPublisher, true},
        {"trusted, another publisher", ERROR_SUCCESS, selfSignedFile(), L"Someone Else", false},
        {"publisher's name with different case", ERROR_SUCCESS, selfSignedFile(), L"corvantis test publisher", false},
        {"untrusted root", static_cast<LONG>(CERT_E_UNTRUSTEDROOT), selfSignedFile(), kTestPublisher, false},
        {"revoked", static_cast<LONG>(CERT_E_REVOKED), selfSignedFile(), kTestPublisher, false},
        {"no signer name, empty publisher", ERROR_SUCCESS, unsignedFile(), L"", false},
        {"missing file, empty publisher", ERROR_SUCCESS, missingFile(), L"", false},
    };
    for (const Case &c : cases) {
        // Made anew in each round, so the verdict and the records of one row do not reach the
        // next.
        FakeVerifyTrust trust(c.verdict);
        EXPECT_EQ(isSignedBy(c.path, c.publisher), c.accepted) << c.name;
    }
}

TEST(AuthenticodeTest, VerifiesTheWholeChainWithoutUiAndReleasesTheState) {
    FakeVerifyTrust trust(ERROR_SUCCESS);
    EXPECT_TRUE(hasValidSignature(selfSignedFile()));
    // Verifying leaves state data behind that a second call with the close action must free, even
    // after a success. Both calls have to name the same file and settings.
    ASSERT_EQ(FakeVerifyTrust::calls().size(), 2u);
    const DWORD states[] = {WTD_STATEACTION_VERIFY, WTD_STATEACTION_CLOSE};
    for (size_t i = 0; i < 2; ++i) {
        const TrustCall &call = FakeVerifyTrust::calls()[i];
        EXPECT_TRUE(call.genericVerifyAction) << i;
        EXPECT_EQ(call.stateAction, states[i]) << i;
        EXPECT_EQ(call.revocationChecks, static_cast<DWORD>(WTD_REVOKE_WHOLECHAIN)) << i;
        EXPECT_EQ(call.uiChoice, static_cast<DWORD>(WTD_UI_NONE)) << i;
        EXPECT_EQ(call.path, selfSignedFile()) << i;
    }
}

// No fake is installed here, so the answer comes from the system itself, which needs no trusted
// test certificate to refuse these files.
TEST(AuthenticodeTest, RealVerdictRefusesUnsignedAndMissingFiles) {
    for (const std::wstring &path : {unsignedFile(), missingFile()}) {
        EXPECT_FALSE(hasValidSignature(path));
        EXPECT_FALSE(isSignedBy(path, kTestPublisher));
    }
}

TEST(AuthenticodeTest, ReadsTheSignerNameOfAnEmbeddedSignature) {
    EXPECT_EQ(signerName(selfSignedFile()), kTestPublisher);
    // An empty name covers both an unsigned and a missing file; callers cannot tell the two apart
    // by it.
    EXPECT_EQ(signerName(unsignedFile()), L"");
    EXPECT_EQ(signerName(missingFile()), L"");
}

} // namespace
} // namespace cv::update::win32
