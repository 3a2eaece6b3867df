#pragma once
// The texts that stand in for a message this device cannot decrypt, and the
// test of whether a text can serve as a conversation preview.

#include <QString>
#include <optional>

namespace cv {

class ChatMarkers {
public:
    // An own message that this device cannot decrypt.
    static inline const QString kOwnUndecryptable = QStringLiteral("🔒");
    // A partner's message that this device cannot decrypt.
    static inline const QString kPartnerUndecryptable = QStringLiteral("[Message could not be decrypted]");

    // True for exactly one of the two placeholders; false for none.
    static bool isPlaceholder(const std::optional<QString> &text);
    // True for a present, non-empty text that is not a placeholder.
    static bool isUsablePreview(const std::optional<QString> &text);
};

} // namespace cv
