/*
 * Decides whether a file carries a valid embedded Authenticode signature and who signed it.
 * isSignedBy joins the two answers: the verdict comes first, and only a successful one leads to
 * reading and comparing the name. The verdict goes through a replaceable function pointer, while
 * the name is read directly through CryptoAPI.
 */
#include "ui/update/win32/authenticode.h"

#include <windows.h>

// clang-format off
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
// clang-format on

#include <vector>

namespace cv::update::win32 {

// Returns a reference to the static pointer itself, so assigning to the result redirects the later
// calls of hasValidSignature.
VerifyTrustCall &verifyTrustCall() {
    static VerifyTrustCall call = &WinVerifyTrust;
    return call;
}

bool hasValidSignature(const std::wstring &path) {
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = path.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = verifyTrustCall()(nullptr, &action, &data);
    // Releases what the verification holds, whatever its verdict.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    // Must get the same `data`, because the first call left its state handle in there. The result
    // of this call is ignored; `status` keeps the verdict.
    verifyTrustCall()(nullptr, &action, &data);
    return status == ERROR_SUCCESS;
}

std::wstring signerName(const std::wstring &path) {
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    DWORD encoding = 0, contentType = 0, formatType = 0;
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &formatType, &store, &message,
                          nullptr))
        return {};
    std::wstring name;
    DWORD size = 0;
    // With a null buffer the call only reports the size needed, and the second call fills the
    // buffer.
    if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size)) {
        std::vector<BYTE> buffer(size);
        if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) {
            auto *signer = reinterpret_cast<PCMSG_SIGNER_INFO>(buffer.data());
            CERT_INFO info{};
            // Issuer and serial number together identify the signer's certificate in the store.
            // Both blobs still point into `buffer`, which must outlive the search.
            info.Issuer = signer->Issuer;
            info.SerialNumber = signer->SerialNumber;
            PCCERT_CONTEXT cert =
                CertFindCertificateInStore(store, encoding, 0, CERT_FIND_SUBJECT_CERT, &info, nullptr);
            if (cert) {
                wchar_t text[512] = {};
                CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, text, 512);
                name = text;
                CertFreeCertificateContext(cert);
            }
        }
    }
    CryptMsgClose(message);
    CertCloseStore(store, 0);
    return name;
}

bool isSignedBy(const std::wstring &path, const std::wstring &publisher) {
    // signerName answers "" on failure, which would equal an empty publisher.
    if (publisher.empty()) return false;
    return hasValidSignature(path) && signerName(path) == publisher;
}

} // namespace cv::update::win32
