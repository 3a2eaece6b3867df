#pragma once
// Failures of the cryptography carry fixed English messages; callers show
// placeholders instead of the text, so the message is for logs and tests.

#include <stdexcept>
#include <string>

namespace cv::crypto {

class CryptoError : public std::runtime_error {
public:
    explicit CryptoError(const std::string &what) : std::runtime_error(what) {}
};

// AES-GCM tag mismatch: wrong key, wrong associated data or tampered bytes.
class AuthenticationError : public CryptoError {
public:
    AuthenticationError() : CryptoError("Message authentication failed") {}
};

} // namespace cv::crypto
